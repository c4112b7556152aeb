// A static server for the package's folder on 127.0.0.1, as any static
// server would serve it: the tests' pages load nothing from anywhere else.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
};

/** Serves root on a free port of 127.0.0.1; resolves to { url, close }. */
export function serve(root, extra = {}) {
    const base = path.resolve(root);
    const server = createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        if (extra[url.pathname]) {
            const { type, body } = extra[url.pathname];
            response.writeHead(200, { 'content-type': type });
            response.end(body);
            return;
        }
        const file = path.join(base, decodeURIComponent(url.pathname).replace(/\/$/, '/index.html'));
        let size = -1;
        try {
            const found = statSync(file);
            if (file.startsWith(base + path.sep) && found.isFile()) size = found.size;
        } catch {}
        if (size < 0) {
            response.writeHead(404, { 'content-type': 'text/plain' });
            response.end('not found');
            return;
        }
        response.writeHead(200, {
            'content-type': types[path.extname(file)] ?? 'application/octet-stream',
            'content-length': size,
            'cache-control': 'no-store',
        });
        createReadStream(file).pipe(response);
    });
    return new Promise((resolve) =>
        server.listen(0, '127.0.0.1', () =>
            resolve({
                url: `http://127.0.0.1:${server.address().port}`,
                close: () => new Promise((done) => server.close(done)),
            }),
        ),
    );
}

// Finding and compiling the WebAssembly module, and a song's bytes, in a
// page or in Node.
import { instantiate, songBytes } from './engine.js';

/** Where the module lies beside this file in the package. */
export const defaultWasmUrl = new URL('../dist/qz5m.wasm', import.meta.url);

let defaultModule = null;

async function fileBytes(url) {
    // Only Node reads files; a page never reaches this import.
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
}

async function fetched(url) {
    if (url.protocol === 'file:') return fileBytes(url);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot fetch ${url}: ${response.status} ${response.statusText}`.trim());
    return response;
}

/**
 * The compiled module: from wasm when given (a WebAssembly.Module, its
 * bytes, or a URL), otherwise the package's own, compiled once per page.
 */
export async function compileEngine(wasm) {
    if (wasm instanceof WebAssembly.Module) return wasm;
    if (wasm === undefined) {
        defaultModule ??= compileEngine(defaultWasmUrl).catch((error) => {
            defaultModule = null;
            throw error;
        });
        return defaultModule;
    }
    if (wasm instanceof ArrayBuffer || ArrayBuffer.isView(wasm)) return WebAssembly.compile(wasm);
    const got = await fetched(new URL(wasm, globalThis.location?.href));
    if (!(got instanceof Response)) return WebAssembly.compile(got);
    if (typeof WebAssembly.compileStreaming === 'function' && got.headers.get('content-type') === 'application/wasm')
        return WebAssembly.compileStreaming(got);
    return WebAssembly.compile(await got.arrayBuffer());
}

/** A new engine: the module instantiated, with memory of its own. */
export async function loadEngine({ wasm } = {}) {
    return instantiate(await compileEngine(wasm));
}

/**
 * A song's bytes from what a page or a script holds: an ArrayBuffer, a
 * typed array, a Blob (a File from a drop or a chooser), or a URL (in Node
 * also a file: URL).
 */
export async function fetchSong(source) {
    if (typeof Blob === 'function' && source instanceof Blob) return new Uint8Array(await source.arrayBuffer());
    if (typeof source === 'string' && !globalThis.location && !/^[a-z][a-z0-9+.-]*:/i.test(source))
        return new Uint8Array(await fileBytes(source)); // a path, in Node
    if (typeof source === 'string' || source instanceof URL) {
        const got = await fetched(new URL(source, globalThis.location?.href));
        return got instanceof Response ? new Uint8Array(await got.arrayBuffer()) : new Uint8Array(got);
    }
    return songBytes(source);
}

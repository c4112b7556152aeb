// The native build's programs: the references the WebAssembly build is held
// to, byte for byte. script/web builds them; QZ5M_NATIVE_BUILD names another
// build folder. Without them the tests that need them are skipped, unless
// QZ5M_REQUIRE_NATIVE is set (as script/web sets it), when they fail.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const nativeBuild = path.resolve(
    process.env.QZ5M_NATIVE_BUILD ?? fileURLToPath(new URL('../../../build/release', import.meta.url)),
);
const renderer = path.join(nativeBuild, 'tools/qz5m-render/qz5m-render');
const songMaker = path.join(nativeBuild, 'bench/peers/make_peer_songs');

/** Skips the test (or fails it, where the native build is required) when the programs are missing. */
export function needNative(t) {
    const missing = [renderer, songMaker].filter((program) => !existsSync(program));
    if (missing.length === 0) return true;
    if (process.env.QZ5M_REQUIRE_NATIVE) throw new Error(`the native build lacks ${missing.join(' and ')}`);
    t.skip(`no native build in ${nativeBuild}`);
    return false;
}

/** qz5m-render's WAV bytes for args (a song file, or none for the built-in song). */
export function nativeWav(...args) {
    return execFileSync(renderer, ['-q', '-o', '-', ...args], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
}

/** What qz5m-render --info says of a song file (of the built-in song without one): its status and both outputs. */
export function nativeInfo(...file) {
    const run = spawnSync(renderer, ['--info', ...file], { encoding: 'utf8' });
    return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

let folder = null;

/** A folder of its own for this test process, removed at exit. */
export function scratch() {
    if (!folder) {
        folder = mkdtempSync(path.join(tmpdir(), 'qz5m-web-'));
        process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
    }
    return folder;
}

let made = null;

/**
 * Song files: realistic22.xm (22 channels shaped like a real song, a
 * minute long) and zerith.xm (the built-in song as baked natively).
 */
export function songFiles() {
    if (!made) {
        const dir = scratch();
        execFileSync(songMaker, [dir], { stdio: 'ignore' });
        const zerith = path.join(dir, 'zerith.xm');
        execFileSync(renderer, ['-q', '--dump-xm', zerith], { stdio: 'ignore' });
        made = { realistic22: path.join(dir, 'realistic22.xm'), realistic20: path.join(dir, 'realistic20.xm'), zerith };
    }
    return made;
}

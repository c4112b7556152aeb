// Offline rendering in Node against the native library's renderer: the same
// bytes, whatever the song, the call sizes, a seek or the muted channels.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { builtinSong, floatTo16 as to16, loadEngine, renderWav } from '../../src/index.js';
import { modSong } from '../support/mod.js';
import { nativeWav, needNative, scratch, songFiles } from '../support/native.js';

const engine = await loadEngine();

// Equal bytes, or where they part, for a message short enough to read.
function sameBytes(actual, expected, what) {
    const a = Buffer.from(actual.buffer, actual.byteOffset, actual.byteLength);
    const e = Buffer.from(expected.buffer, expected.byteOffset, expected.byteLength);
    if (a.equals(e)) return;
    let at = 0;
    while (at < Math.min(a.length, e.length) && a[at] === e[at]) ++at;
    assert.fail(`${what}: ${a.length} bytes against ${e.length}, first difference at byte ${at}`);
}

// The samples of a WAV file as qz5m-render writes it (a 44-byte header).
const wavSamples = (wav) => new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + wav.byteLength));

// Interleaved 16-bit stereo of a song, frames frames from where it is, in
// calls of step frames.
function render16(song, frames, step) {
    const out = new Int16Array(frames * 2);
    for (let done = 0; done < frames; done += step) {
        const count = Math.min(step, frames - done);
        out.set(song.render16(count).samples, done * 2);
    }
    return out;
}

describe('renderWav gives the bytes qz5m-render writes', () => {
    const cases = [
        { name: 'the built-in song, one pass', source: () => builtinSong, args: () => [] },
        { name: 'a song file, one pass', file: 'realistic22' },
        // The built-in song as the native bake leaves it, through the loader.
        { name: 'the built-in song as a file, 20 s', file: 'zerith', seconds: 20 },
        // Past the end of its pass the song goes on where it returns.
        { name: 'a song file, past its end', file: 'realistic20', seconds: 75.5 },
    ];
    for (const c of cases) {
        test(c.name, async (t) => {
            if (!needNative(t)) return;
            const file = c.file && songFiles()[c.file];
            const source = file ? readFileSync(file) : builtinSong;
            const args = [...(c.seconds ? ['-t', String(c.seconds)] : []), ...(file ? [file] : [])];
            const options = c.seconds ? { seconds: c.seconds, engine } : { engine };
            sameBytes(await renderWav(source, options), nativeWav(...args), c.name);
        });
    }
});

describe('every format the library plays', () => {
    // A MOD file's four channels: a falling and a rising line, an arpeggio,
    // a volume slide, a pattern break.
    const triangle = Array.from({ length: 512 }, (_, k) => Math.round(100 * (1 - Math.abs(((k % 64) - 32) / 16))));
    const mod = modSong({
        orders: [0, 1, 0],
        patterns: [
            [
                [0, 0, { period: 428, sample: 1 }],
                [0, 1, { period: 214, sample: 2, effect: 0x0, param: 0x37 }],
                [8, 2, { period: 320, sample: 1, effect: 0xa, param: 0x02 }],
                [16, 3, { period: 254, sample: 2, effect: 0x1, param: 0x04 }],
                [31, 0, { effect: 0xd, param: 0 }],
            ],
            [
                [0, 0, { period: 339, sample: 2, effect: 0x2, param: 0x03 }],
                [4, 1, { period: 170, sample: 1, effect: 0xc, param: 0x20 }],
            ],
        ],
        samples: [
            { name: 'triangle', data: triangle },
            { name: 'square', data: Array.from({ length: 256 }, (_, k) => (k % 32 < 16 ? 90 : -90)) },
        ],
    });

    test('a MOD file renders the bytes qz5m-render writes, and says its format', async (t) => {
        const song = engine.open(mod);
        assert.deepEqual(song.format, { format: 'MOD', variant: 'M.K.', description: 'MOD (M.K.)' });
        assert.deepEqual([song.info.channels, song.info.instruments.map((i) => i.name).slice(0, 2)], [4, ['triangle', 'square']]);
        song.close();
        if (!needNative(t)) return;
        const file = path.join(scratch(), 'fixture.mod');
        writeFileSync(file, mod);
        sameBytes(await renderWav(mod, { engine }), nativeWav(file), 'the MOD fixture');
    });

    test('XM says its own', () => {
        const song = engine.openBuiltin();
        assert.deepEqual(song.format, { format: 'XM', variant: '', description: 'XM' });
        song.close();
    });
});

describe('a song renders the same stream', () => {
    test('in any call size, and in two channel arrays as the worklet renders', (t) => {
        if (!needNative(t)) return;
        const bytes = readFileSync(songFiles().realistic22);
        const frames = 5 * 44100 + 17;
        const whole = render16(engine.open(bytes), frames, frames);
        for (const step of [1, 127, 128, 882, 4097]) {
            const song = engine.open(bytes);
            sameBytes(render16(song, frames, step), whole, `steps of ${step}`);
            song.close();
        }
        // Floats in quanta of 128, as Web Audio lays them out: 1.0 is
        // 32768, so scaled back they are the mix before its rounding.
        const song = engine.open(bytes);
        const left = new Float32Array(128);
        const right = new Float32Array(128);
        const rounded = new Int16Array(frames * 2);
        for (let done = 0; done < frames; done += 128) {
            song.renderChannels(left, right);
            for (let i = 0; i < 128 && done + i < frames; ++i) {
                rounded[2 * (done + i)] = to16(left[i]);
                rounded[2 * (done + i) + 1] = to16(right[i]);
            }
        }
        sameBytes(rounded, whole, 'floats in quanta of 128');
        song.close();
    });

    test('from a seek, as from the start', (t) => {
        if (!needNative(t)) return;
        const reference = wavSamples(nativeWav('-t', '12', songFiles().realistic22));
        const song = engine.open(readFileSync(songFiles().realistic22));
        for (const seconds of [7.5, 0.25, 11]) {
            song.seek(seconds);
            const at = Math.round(seconds * 44100);
            const frames = Math.min(44100, 12 * 44100 - at);
            assert.equal(song.position().frame, at);
            sameBytes(render16(song, frames, 1000), reference.subarray(at * 2, (at + frames) * 2), `seek to ${seconds} s`);
        }
        song.close();
    });

    test('with channels muted, soloed and set as bits, as qz5m-render --mute and --solo', (t) => {
        if (!needNative(t)) return;
        const file = songFiles().realistic22;
        const frames = 6 * 44100;
        const cases = [
            { args: ['--mute', '1,3-5'], set: (song) => [1, 3, 4, 5].forEach((c) => song.mute(c)) },
            { args: ['--solo', '2'], set: (song) => song.solo(2) },
            { args: ['--mute', '22'], set: (song) => (song.muted = 1 << 21) },
        ];
        for (const c of cases) {
            const song = engine.open(readFileSync(file));
            c.set(song);
            const expected = wavSamples(nativeWav('-t', '6', ...c.args, file));
            sameBytes(render16(song, frames, 4096), expected, c.args.join(' '));
            song.close();
        }
    });
});

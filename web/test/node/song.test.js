// What a song says of itself and what a load reports, against the native
// library's word for the same bytes; pattern cells; and the render calls'
// promise to allocate nothing.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { cellText, encodeWav, loadEngine, Qz5mError, render16, renderWav } from '../../src/index.js';
import { nativeInfo, needNative, scratch, songFiles } from '../support/native.js';
import { sawtooth, xmSong } from '../support/xm.js';

const engine = await loadEngine();

// A file of these bytes for the native renderer.
function fileOf(name, bytes) {
    const file = path.join(scratch(), name);
    writeFileSync(file, bytes);
    return file;
}

// One field of qz5m-render --info's output ("name:            zerith").
function infoField(info, field) {
    const line = info.split('\n').find((l) => l.startsWith(`${field}:`));
    return line?.slice(field.length + 1).trim();
}

describe('a refused song', () => {
    const fixture = xmSong({ instruments: [{ name: 'saw', sample: sawtooth(200) }] });
    const cases = [
        { bytes: new Uint8Array(0), refusal: 'the file is empty' },
        { bytes: new TextEncoder().encode('<!doctype html>'), refusal: 'the file is not a song in a format played here (XM or MOD)' },
        { bytes: fixture.subarray(0, 70), refusal: 'the file ends inside its header' },
        { bytes: Object.assign(xmSong(), { 68: 33 }), refusal: 'it has 33 channels; at most 32 can play' },
        { bytes: xmSong({ patterns: [{ rows: 300, cells: [] }] }), refusal: 'pattern 0 has 300 rows; at most 256 can play' },
    ];
    for (const [index, c] of cases.entries()) {
        test(`${c.refusal}: the load report's reason`, (t) => {
            const error = captured(() => engine.open(c.bytes));
            assert.ok(error instanceof Qz5mError);
            assert.equal(error.status, 'song');
            assert.deepEqual(error.report, { refusal: c.refusal, repairs: [] });
            assert.equal(error.message, c.refusal);
            if (!needNative(t)) return;
            // The native library refuses it too; where the tool gives its
            // reason, it is the same.
            const native = nativeInfo(fileOf(`refused-${index}.xm`, c.bytes));
            assert.equal(native.status, 1);
            if (native.stderr.includes('does not load:')) assert.match(native.stderr, new RegExp(`does not load: ${c.refusal}\n`));
        });
    }

    test('leaves the engine as it was: the next song loads and plays', () => {
        const before = engine.open(xmSong({ name: 'after refusals' }));
        assert.equal(before.info.name, 'after refusals');
        assert.equal(before.render16(100).rendered, 100);
        before.close();
    });

    test('other statuses: a rate out of range, a bad argument', () => {
        assert.equal(captured(() => engine.open(xmSong(), { rate: 7999 })).status, 'rate');
        assert.equal(captured(() => engine.open(xmSong(), { rate: 192001 })).status, 'rate');
        assert.throws(() => engine.open('Extended Module: '), TypeError);
        const song = engine.open(xmSong({ channels: 4 }));
        assert.equal(captured(() => song.mute(5)).status, 'argument');
        assert.equal(captured(() => song.setPosition(1, 0)).status, 'position');
        assert.equal(captured(() => song.setPosition(0, 64)).status, 'position');
        assert.equal(captured(() => song.seek(-1)).status, 'argument');
        song.close();
        assert.equal(captured(() => song.render16(10)).status, 'argument');
    });
});

// The error a call throws.
function captured(call) {
    try {
        call();
    } catch (error) {
        return error;
    }
    assert.fail('no error');
}

describe('a mended song', () => {
    test('reports the repairs the native library reports', (t) => {
        if (!needNative(t)) return;
        const whole = readFileSync(songFiles().zerith);
        for (const size of [100000, 400000]) {
            const bytes = whole.subarray(0, size);
            const song = engine.open(bytes);
            assert.equal(song.report.refusal, '');
            assert.ok(song.report.repairs.length > 0);
            const native = nativeInfo(fileOf(`cut-${size}.xm`, bytes)).stdout;
            const repaired = native.split('\n').filter((l) => l.startsWith('repaired:')).map((l) => l.slice(9).trim());
            assert.deepEqual(song.report.repairs, repaired);
            song.close();
        }
    });
});

describe('song info', () => {
    test('the built-in song, as qz5m-render --info tells it', (t) => {
        const song = engine.openBuiltin();
        const info = song.info;
        assert.equal(info.name, 'zerith');
        assert.equal(info.rate, 44100);
        assert.equal(info.instruments.length, 16);
        assert.equal(info.orders.length, info.songLength);
        assert.equal(song.report.refusal, '');
        if (!needNative(t)) return;
        const said = nativeInfo().stdout;
        assert.equal(infoField(said, 'channels'), String(info.channels));
        assert.equal(infoField(said, 'bpm'), String(info.bpm));
        assert.equal(infoField(said, 'speed'), `${info.speed} ticks per row`);
        assert.equal(infoField(said, 'frequency table'), info.linearFrequencies ? 'linear' : 'amiga');
        assert.match(infoField(said, 'order list'), new RegExp(`^${info.songLength} entries: ${info.orders.join(' ')}; restart at ${info.restartPosition}$`));
        assert.match(infoField(said, 'one pass'), new RegExp(`\\(${song.pass.frames} frames,`));
        assert.match(infoField(said, 'patterns'), new RegExp(`, ${info.patterns} used$`));
        song.close();
    });

    test('names, samples and rows of a fixture', () => {
        const song = engine.open(
            xmSong({
                name: 'fixture song',
                channels: 3,
                orders: [1, 0, 1],
                patterns: [{ rows: 16, cells: [] }, { rows: 32, cells: [] }],
                instruments: [
                    { name: 'first', sampleName: 'saw', sample: sawtooth(64) },
                    { name: 'second \u0001', sample: sawtooth(32) },
                ],
            }),
            { rate: 48000 },
        );
        const info = song.info;
        assert.equal(info.name, 'fixture song');
        assert.equal(info.tracker, 'qz5m tests');
        assert.deepEqual([info.channels, info.patterns, info.songLength, info.rate], [3, 2, 3, 48000]);
        assert.deepEqual(info.orders, [1, 0, 1]);
        // Control bytes come out as '?', safe to show.
        assert.deepEqual(info.instruments, [
            { name: 'first', samples: ['saw'] },
            { name: 'second ?', samples: [''] },
        ]);
        assert.deepEqual([song.patternRows(0), song.patternRows(1), song.patternRows(2)], [16, 32, -1]);
        song.close();
    });
});

describe('pattern cells', () => {
    test('as the loader unpacks them, shown as a tracker shows them', () => {
        const song = engine.open(
            xmSong({
                channels: 3,
                patterns: [
                    {
                        rows: 4,
                        cells: [
                            [0, 0, { note: 49, instrument: 1, volume: 0x50, effect: 0x0a, param: 0x0f }],
                            [1, 2, { note: 97 }],
                            [2, 1, { note: 96, volume: 0x6a, effect: 0x0f, param: 6 }],
                            [3, 0, { volume: 0xc8, effect: 0x21, param: 0x12 }],
                        ],
                    },
                ],
                instruments: [{ name: 'saw', sample: sawtooth(64) }],
            }),
        );
        const { rows, channels, data } = song.cells(0);
        assert.deepEqual([rows, channels], [4, 3]);
        const shown = Array.from({ length: rows * channels }, (_, i) => cellText(data, i));
        assert.deepEqual(shown, [
            'C-4 01 v40 A0F', '... .. ... ...', '... .. ... ...',
            '... .. ... ...', '... .. ... ...', '=== .. ... ...',
            '... .. ... ...', 'B-7 .. d0A F06', '... .. ... ...',
            '... .. p08 X12', '... .. ... ...', '... .. ... ...',
        ]);
        assert.equal(song.cells(1), null);
        song.close();
    });

    test('of the built-in song, which the page shows from its baked image', () => {
        const song = engine.openBuiltin();
        const first = song.cells(song.info.orders[0]);
        assert.equal(first.channels, 22);
        assert.equal(first.rows, song.patternRows(song.info.orders[0]));
        assert.ok(first.data.some((b) => b !== 0));
        song.close();
    });
});

describe('rendering allocates nothing', () => {
    test('render, position, seek, mute and set position, counted by the module', () => {
        const song = engine.openBuiltin();
        song.reserve(1024);
        song.pass; // measured once, allocating
        const left = new Float32Array(128);
        const right = new Float32Array(128);
        const position = {};
        const before = engine.allocations;
        for (let k = 0; k < 3000; ++k) {
            song.renderChannels(left, right);
            song.position(position);
            if (k === 1000) song.seek(120);
            if (k === 1500) song.solo(3);
            if (k === 2000) song.setPosition(5, 16);
            if (k === 2500) song.seekFrame(0);
        }
        song.render16(1024);
        song.renderFloat(1024);
        assert.equal(engine.allocations - before, 0);
        // The count does move: opening a song allocates.
        engine.open(xmSong()).close();
        assert.ok(engine.allocations > before);
        song.close();
    });
});

describe('WAV bytes and whole renders', () => {
    test('a header as qz5m-render writes it', () => {
        const wav = encodeWav(new Int16Array([1, -2, 32767, -32768]), 44100);
        assert.equal(wav.length, 44 + 8);
        assert.equal(new TextDecoder().decode(wav.subarray(0, 4)), 'RIFF');
        const view = new DataView(wav.buffer);
        assert.deepEqual(
            [view.getUint32(4, true), view.getUint16(22, true), view.getUint32(24, true), view.getUint32(40, true)],
            [44, 2, 44100, 8],
        );
        assert.deepEqual([view.getInt16(44, true), view.getInt16(50, true)], [1, -32768]);
    });

    test('repeats play the pass again; seconds cut it; forever needs seconds', async () => {
        const fixture = xmSong({ speed: 1, bpm: 250, patterns: [{ rows: 8, cells: [] }] });
        const once = await render16(fixture, { engine });
        const thrice = await render16(fixture, { engine, repeats: 2 });
        assert.equal(thrice.samples.length, 3 * once.samples.length);
        const cut = await render16(fixture, { engine, seconds: 0.01 });
        assert.equal(cut.samples.length, 2 * 441);
        await assert.rejects(renderWav(fixture, { engine, repeats: -1 }), (e) => e.status === 'argument');
        await assert.rejects(renderWav(fixture, { engine, seconds: 0 }), (e) => e.status === 'argument');
    });
});

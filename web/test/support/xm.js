// Tiny XM songs made in code for the tests: a header, patterns of cells,
// instruments with one 16-bit sample each.
//
//   xmSong({ channels: 2, orders: [0],
//            patterns: [{ rows: 4, cells: [[0, 0, { note: 49, instrument: 1, volume: 0x50 }]] }],
//            instruments: [{ name: 'saw', sample: sawtooth(64) }] })

/** A sample of length frames rising from -32768 by 65536 / length each frame. */
export function sawtooth(length) {
    return Array.from({ length }, (_, k) => Math.round(-32768 + (65536 * k) / length));
}

class Writer {
    constructor() {
        this.bytes = [];
    }
    u8(value) {
        this.bytes.push(value & 0xff);
    }
    u16(value) {
        this.u8(value);
        this.u8(value >> 8);
    }
    u32(value) {
        this.u16(value & 0xffff);
        this.u16(value >>> 16);
    }
    text(value, length) {
        for (let i = 0; i < length; ++i) this.u8(i < value.length ? value.charCodeAt(i) : 0);
    }
    fill(count, value = 0) {
        for (let i = 0; i < count; ++i) this.u8(value);
    }
}

/** The bytes of an XM file. */
export function xmSong({
    name = 'fixture',
    channels = 2,
    orders = [0],
    restart = 0,
    speed = 6,
    bpm = 125,
    linear = true,
    patterns = [{ rows: 64, cells: [] }],
    instruments = [],
} = {}) {
    const w = new Writer();
    w.text('Extended Module: ', 17);
    w.text(name, 20);
    w.u8(0x1a);
    w.text('qz5m tests', 20);
    w.u16(0x0104);
    w.u32(276);
    w.u16(orders.length);
    w.u16(restart);
    w.u16(channels);
    w.u16(patterns.length);
    w.u16(instruments.length);
    w.u16(linear ? 1 : 0);
    w.u16(speed);
    w.u16(bpm);
    for (let i = 0; i < 256; ++i) w.u8(orders[i] ?? 0);
    for (const pattern of patterns) {
        // Unpacked cells: five bytes each, the note first.
        const grid = new Uint8Array(pattern.rows * channels * 5);
        for (const [row, channel, cell] of pattern.cells) {
            const at = (row * channels + channel) * 5;
            grid.set([cell.note ?? 0, cell.instrument ?? 0, cell.volume ?? 0, cell.effect ?? 0, cell.param ?? 0], at);
        }
        w.u32(9);
        w.u8(0);
        w.u16(pattern.rows);
        w.u16(grid.length);
        for (const b of grid) w.u8(b);
    }
    for (const instrument of instruments) {
        const sample = instrument.sample ?? [];
        w.u32(263);
        w.text(instrument.name ?? '', 22);
        w.u8(0);
        w.u16(1);
        w.u32(40);
        w.fill(96); // every note plays sample 1
        w.fill(48 + 48); // envelopes
        w.fill(2 + 6 + 2 + 4); // point counts, sustain and loop points, types, vibrato
        w.u16(0); // fade-out
        w.fill(22);
        w.u32(sample.length * 2);
        w.u32(0);
        w.u32(0);
        w.u8(instrument.volume ?? 64);
        w.u8(0); // finetune
        w.u8(0x10); // 16-bit, no loop
        w.u8(128); // panning
        w.u8(0); // relative note
        w.u8(0);
        w.text(instrument.sampleName ?? '', 22);
        let last = 0;
        for (const value of sample) {
            w.u16((value - last) & 0xffff);
            last = value;
        }
    }
    return new Uint8Array(w.bytes);
}

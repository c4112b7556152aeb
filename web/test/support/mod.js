// Tiny MOD songs (ProTracker's M.K. layout: four channels, 31 samples)
// made in code for the tests.
//
//   modSong({ orders: [0], patterns: [[[0, 0, { period: 428, sample: 1 }]]], samples: [{ data: [...] }] })

/** The bytes of a MOD file; patterns are lists of [row, channel, cell] of 64-row patterns. */
export function modSong({ title = 'fixture', orders = [0], patterns = [[]], samples = [] } = {}) {
    const bytes = [];
    const text = (value, length) => {
        for (let i = 0; i < length; ++i) bytes.push(i < value.length ? value.charCodeAt(i) : 0);
    };
    const word = (value) => bytes.push((value >> 8) & 0xff, value & 0xff);
    text(title, 20);
    for (let i = 0; i < 31; ++i) {
        const sample = samples[i];
        text(sample?.name ?? '', 22);
        word(sample ? sample.data.length >> 1 : 0);
        bytes.push(0, sample?.volume ?? 64);
        word(0);
        word(1); // no loop
    }
    bytes.push(orders.length, 127);
    for (let i = 0; i < 128; ++i) bytes.push(orders[i] ?? 0);
    text('M.K.', 4);
    for (const cells of patterns) {
        const grid = new Uint8Array(64 * 4 * 4);
        for (const [row, channel, { period = 0, sample = 0, effect = 0, param = 0 }] of cells)
            grid.set([(sample & 0xf0) | (period >> 8), period & 0xff, ((sample & 15) << 4) | effect, param], (row * 4 + channel) * 4);
        bytes.push(...grid);
    }
    for (const sample of samples) for (const value of sample.data) bytes.push(value & 0xff);
    return new Uint8Array(bytes);
}

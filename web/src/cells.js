// Pattern cells as a tracker shows them: "C-4 01 v40 A0F", a dot for each
// character of a field left empty.

const noteNames = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];
const keyOff = 255;
// Volume-column commands from 0x60 on, by their high nibble.
const volumeCommands = 'dcbauhplrg';
const hex2 = (value) => value.toString(16).toUpperCase().padStart(2, '0');

/** Note 1..96 from C-0, 255 key off, 0 none. */
export function noteText(note) {
    if (note === 0) return '...';
    if (note === keyOff) return '===';
    if (note > 96) return '???';
    return noteNames[(note - 1) % 12] + Math.floor((note - 1) / 12);
}

/** The volume column's byte: v00..v40 (hexadecimal) a volume, a letter and a digit a command. */
export function volumeText(volume) {
    if (volume >= 0x10 && volume <= 0x50) return 'v' + hex2(volume - 0x10);
    if (volume >= 0x60) return volumeCommands[(volume >> 4) - 6] + '0' + (volume & 15).toString(16).toUpperCase();
    return '...';
}

/** Effect 0..35 (0-9, A-Z) and its parameter; none for 0 with 0. */
export function effectText(effect, param) {
    if (effect === 0 && param === 0) return '...';
    return (effect < 36 ? effect.toString(36).toUpperCase() : '?') + hex2(param);
}

/** The four fields of the cell at index (row * channels + channel) of a pattern's cells. */
export function cellFields(data, index) {
    const at = index * 5;
    const instrument = data[at + 1];
    return {
        note: noteText(data[at]),
        instrument: instrument ? hex2(instrument) : '..',
        volume: volumeText(data[at + 2]),
        effect: effectText(data[at + 3], data[at + 4]),
    };
}

/** The cell at index as one string, "C-4 01 v40 A0F". */
export function cellText(data, index) {
    const { note, instrument, volume, effect } = cellFields(data, index);
    return `${note} ${instrument} ${volume} ${effect}`;
}

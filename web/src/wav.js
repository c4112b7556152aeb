// WAV files as qz5m-render writes them: 16-bit PCM, a 44-byte header.

/** WAV bytes for interleaved 16-bit samples of channels channels at rate frames per second. */
export function encodeWav(samples, rate, channels = 2) {
    if (!(samples instanceof Int16Array)) throw new TypeError('samples are an Int16Array');
    const dataBytes = samples.length * 2;
    if (dataBytes > 0xffffffff - 36) throw new RangeError('a WAV file holds at most 4 GB of samples');
    const bytes = new Uint8Array(44 + dataBytes);
    const view = new DataView(bytes.buffer);
    const text = (at, value) => {
        for (let i = 0; i < value.length; ++i) bytes[at + i] = value.charCodeAt(i);
    };
    text(0, 'RIFF');
    view.setUint32(4, 36 + dataBytes, true);
    text(8, 'WAVEfmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 1, true); // PCM
    view.setUint16(22, channels, true);
    view.setUint32(24, rate, true);
    view.setUint32(28, rate * channels * 2, true);
    view.setUint16(32, channels * 2, true);
    view.setUint16(34, 16, true);
    text(36, 'data');
    view.setUint32(40, dataBytes, true);
    // Little-endian samples, whatever the machine's order.
    for (let i = 0, at = 44; i < samples.length; ++i, at += 2) view.setInt16(at, samples[i], true);
    return bytes;
}

/**
 * A float sample (1.0 full scale) as the engine makes it 16-bit: clamped,
 * then rounded to the nearest integer, ties to even. Applied to the float
 * render it gives the 16-bit render exactly.
 */
export function floatTo16(value) {
    const v = Math.max(-32768, Math.min(32767, value * 32768));
    const r = Math.round(v);
    // Math.round takes ties up; the engine takes them to the even integer.
    return r - v === 0.5 && r % 2 !== 0 ? r - 1 : r;
}

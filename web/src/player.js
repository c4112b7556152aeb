// A song player on an AudioContext: the song plays in an AudioWorklet with
// an engine of its own; the page keeps another instance of the same song
// for what it shows (names, the order list, pattern cells, the length), so
// that nothing the page asks ever waits on the audio thread.
import { instantiate, Qz5mError, repeatForever } from './engine.js';
import { compileEngine, fetchSong } from './load.js';

const workletUrl = new URL('./worklet.js', import.meta.url);
// The worklet module, added once per context.
const workletAdded = new WeakMap();

function addWorklet(context) {
    let added = workletAdded.get(context);
    if (!added) {
        added = context.audioWorklet.addModule(workletUrl);
        workletAdded.set(context, added);
        added.catch(() => workletAdded.delete(context));
    }
    return added;
}

const offline = (context) => typeof OfflineAudioContext === 'function' && context instanceof OfflineAudioContext;

// When the context's output is heard: what the device plays now.
function heardTime(context) {
    const stamp = typeof context.getOutputTimestamp === 'function' ? context.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0) return stamp.contextTime;
    return context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
}

/**
 * Plays songs on an AudioContext (or an OfflineAudioContext). Events:
 * 'load' (detail: info and report), 'position' (detail: order, pattern,
 * row, seconds, pass; dispatched when the row is heard), 'statechange',
 * 'ended'.
 */
export class Qz5mPlayer extends EventTarget {
    /**
     * A player on context, its output connected to destination (the
     * context's own unless given; null leaves it unconnected: see node).
     * wasm: the module or where to find it, when not beside this file.
     */
    static async create(context, { destination = context.destination, wasm, repeats = 0 } = {}) {
        const [module] = await Promise.all([compileEngine(wasm), addWorklet(context)]);
        const node = new AudioWorkletNode(context, 'qz5m', {
            numberOfInputs: 0,
            numberOfOutputs: 1,
            outputChannelCount: [2],
            processorOptions: { module },
        });
        const player = new Qz5mPlayer(context, node, instantiate(module), repeats);
        if (destination) player.node.connect(destination);
        return player;
    }

    constructor(context, worklet, engine, repeats) {
        super();
        this.context = context;
        this.engine = engine;
        this._worklet = worklet;
        this._gain = new GainNode(context);
        worklet.connect(this._gain);
        /** The player's output, to connect where the sound should go. */
        this.node = this._gain;
        this._song = null;
        this._state = 'empty';
        this._repeats = repeats;
        this._muted = 0;
        this._requests = new Map();
        this._nextId = 1;
        this._heard = [];
        this._timer = 0;
        this._position = null;
        this._positionTime = 0;
        worklet.port.onmessage = (event) => this._receive(event.data);
    }

    _send(message, transfer = []) {
        const id = this._nextId++;
        return new Promise((resolve, reject) => {
            this._requests.set(id, { resolve, reject });
            this._worklet.port.postMessage({ ...message, id }, transfer);
        });
    }

    _receive(message) {
        switch (message.type) {
            case 'done':
            case 'error': {
                const request = this._requests.get(message.id);
                this._requests.delete(message.id);
                if (message.type === 'done') request?.resolve(message.value);
                else request?.reject(new Qz5mError(message.message, message.status, message.report));
                break;
            }
            case 'position':
                this._queue({ kind: 'position', time: message.time, detail: message });
                break;
            case 'ended':
                this._queue({ kind: 'ended', time: message.time });
                break;
        }
    }

    // Events wait until their sound is heard.
    _queue(event) {
        this._heard.push(event);
        this._flush();
    }

    _flush() {
        clearTimeout(this._timer);
        this._timer = 0;
        const now = heardTime(this.context);
        while (this._heard.length && (this._heard[0].time <= now || offline(this.context))) {
            const event = this._heard.shift();
            if (event.kind === 'position') {
                const { order, pattern, row, seconds, pass } = event.detail;
                this._position = { order, pattern, row, seconds, pass };
                this._positionTime = event.time;
                this.dispatchEvent(new CustomEvent('position', { detail: this._position }));
            } else {
                this._setState('stopped');
                this._ended = true;
                this.dispatchEvent(new Event('ended'));
            }
        }
        if (this._heard.length)
            this._timer = setTimeout(() => this._flush(), Math.max(1, (this._heard[0].time - now) * 1000));
    }

    // Events not yet heard no longer happen (a seek, a stop, a new song).
    _forget() {
        clearTimeout(this._timer);
        this._timer = 0;
        this._heard.length = 0;
    }

    _setState(state) {
        if (state === this._state) return;
        this._state = state;
        this.dispatchEvent(new Event('statechange'));
    }

    _need() {
        if (!this._song) throw new Qz5mError('no song is loaded', 'argument');
        return this._song;
    }

    /**
     * Loads a song and stops at its start: a URL, a Blob (a dropped or
     * chosen File), an ArrayBuffer or a typed array. A refused song throws
     * a Qz5mError whose report says why, and the song before it stays.
     */
    async load(source) {
        return this._load(await fetchSong(source));
    }

    /** Loads the built-in song, its instruments made by the synthesizer. */
    async loadBuiltin() {
        return this._load(this.engine.builtinImage(), true);
    }

    async _load(bytes, builtin = false) {
        const song = this.engine.open(bytes, { rate: this.context.sampleRate });
        try {
            // The worklet gets a copy of its own.
            const copy = bytes.slice();
            await this._send({ type: 'load', bytes: copy, repeats: this._repeats, muted: this._muted }, [copy.buffer]);
        } catch (error) {
            song.close();
            throw error;
        }
        this._song?.close();
        this._song = song;
        this._builtin = builtin;
        this._ended = false;
        this._forget();
        this._position = { order: 0, pattern: song.info.orders[0], row: 0, seconds: 0, pass: 0 };
        this._positionTime = this.context.currentTime;
        this._setState('stopped');
        const detail = { info: this.info, report: this.report };
        this.dispatchEvent(new CustomEvent('load', { detail }));
        return detail;
    }

    /** Whether the loaded song is the built-in one. */
    get builtin() {
        return Boolean(this._song && this._builtin);
    }

    /** 'empty' (no song), 'stopped', 'playing' or 'paused'. */
    get state() {
        return this._state;
    }

    /** The loaded song's info (see Song.info), or null. */
    get info() {
        return this._song?.info ?? null;
    }

    /** What the last successful load said: refusal "" and its repairs. */
    get report() {
        return this._song?.report ?? null;
    }

    /** Seconds of one pass of the song. */
    get duration() {
        return this._song ? this._song.duration : 0;
    }

    /** The last position heard: order, pattern, row, seconds, pass. */
    get position() {
        return this._position;
    }

    /** Seconds into the song now being heard (between rows, estimated from the context's clock). */
    get currentTime() {
        if (!this._position) return 0;
        if (this._state !== 'playing') return this._position.seconds;
        const since = Math.max(0, heardTime(this.context) - this._positionTime);
        return this._position.seconds + since;
    }

    /** The cells of a pattern of the loaded song (see Song.cells). */
    cells(pattern) {
        return this._need().cells(pattern);
    }

    /** Starts or resumes playback (a song that ended starts again). */
    async play() {
        this._need();
        if (this.context.state === 'suspended' && !offline(this.context))
            await this.context.resume();
        if (this._ended) {
            this._ended = false;
            this._forget();
        }
        this._positionTime = heardTime(this.context);
        this._setState('playing');
        await this._send({ type: 'play' });
    }

    /** Pauses where the song is. */
    async pause() {
        this._need();
        if (this._state === 'playing') {
            this._position = { ...this._position, seconds: this.currentTime };
            this._setState('paused');
        }
        await this._send({ type: 'pause' });
    }

    /** Pauses, or plays when paused or stopped. */
    togglePause() {
        return this._state === 'playing' ? this.pause() : this.play();
    }

    /** Stops and goes back to the start. */
    async stop() {
        this._need();
        this._forget();
        this._ended = false;
        this._setState('stopped');
        await this._send({ type: 'stop' });
    }

    /** Seeks to seconds into the song's output. */
    async seek(seconds) {
        this._need();
        if (!(seconds >= 0)) throw new Qz5mError('a time is 0 seconds or more', 'argument');
        this._forget();
        this._ended = false;
        await this._send({ type: 'seek', seconds });
    }

    /** Moves to row row of order position order, as a pattern jump does. */
    async setPosition(order, row = 0) {
        const song = this._need();
        const pattern = song.info.orders[order];
        if (pattern === undefined || !(row >= 0 && row < song.patternRows(pattern)))
            throw new Qz5mError('the position is outside the song', 'position');
        this._forget();
        this._ended = false;
        await this._send({ type: 'position', order, row });
    }

    /** Times the song plays again after its first pass: 0 (the default) to end after one, -1 forever. */
    get repeats() {
        return this._repeats;
    }

    set repeats(count) {
        if (!Number.isInteger(count) || count < repeatForever)
            throw new Qz5mError('repeats are -1 (forever) or a count from 0', 'argument');
        this._repeats = count;
        this._worklet.port.postMessage({ type: 'repeats', repeats: count });
    }

    /** Output volume, 1 as the song is mixed. */
    get volume() {
        return this._gain.gain.value;
    }

    set volume(value) {
        this._gain.gain.value = value;
    }

    /** Muted channels as bits (bit c: channel c + 1). */
    get muted() {
        return this._muted;
    }

    set muted(channels) {
        this._muted = channels >>> 0;
        this._worklet.port.postMessage({ type: 'muted', muted: this._muted });
    }

    _channel(channel) {
        const channels = this._need().info.channels;
        if (!Number.isInteger(channel) || channel < 1 || channel > channels)
            throw new Qz5mError(`channels are 1 to ${channels}`, 'argument');
        return 1 << (channel - 1);
    }

    /** Whether channel (1-based) is muted. */
    isMuted(channel) {
        return (this._muted & this._channel(channel)) !== 0;
    }

    /** Mutes or unmutes channel (1-based). */
    mute(channel, muted = true) {
        const bit = this._channel(channel);
        this.muted = muted ? this._muted | bit : this._muted & ~bit;
    }

    /** Only channel (1-based) is heard. */
    solo(channel) {
        this.muted = ~this._channel(channel);
    }

    /** Every channel heard. */
    unmuteAll() {
        this.muted = 0;
    }

    /**
     * Allocations the audio thread's engine has made since it started: the
     * same before and after playing, seeking and muting, which allocate
     * nothing there.
     */
    async workletAllocations() {
        return this._send({ type: 'allocations' });
    }

    /** Releases the song and the audio nodes. */
    destroy() {
        this._forget();
        for (const { reject } of this._requests.values()) reject(new Qz5mError('the player is destroyed', 'argument'));
        this._requests.clear();
        this._worklet.port.postMessage({ type: 'unload' });
        this._worklet.disconnect();
        this._gain.disconnect();
        this._song?.close();
        this._song = null;
        this._setState('empty');
    }
}

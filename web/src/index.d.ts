// qz5m: the QZ5M engine in a web page or in Node.

/** The C API's statuses by value, as names. */
export declare const statusNames: readonly ['ok', 'argument', 'memory', 'file', 'song', 'rate', 'position', 'program'];
export type Status = (typeof statusNames)[number] | 'internal' | 'unknown';

/** The output rate of the design and of qz5m-render: 44,100 frames per second. */
export declare const defaultRate: 44100;
/** A repeat count that never ends. */
export declare const repeatForever: -1;
/** Stands for the built-in song where a song is asked for. */
export declare const builtinSong: Readonly<{ builtin: true }>;
/** Where the module lies in the package. */
export declare const defaultWasmUrl: URL;

/** What a load said: why a song was refused ("" when it loaded), or what was mended so that it plays. */
export interface LoadReport {
    refusal: string;
    repairs: string[];
}

/** A call the engine refused. */
export declare class Qz5mError extends Error {
    readonly name: 'Qz5mError';
    /** The C API's status, by name. */
    readonly status: Status;
    /** For a refused song, what the load said. */
    readonly report: LoadReport | null;
}

export interface InstrumentInfo {
    name: string;
    /** The names of the samples it keeps. */
    samples: string[];
}

export interface SongInfo {
    name: string;
    /** The program that wrote it. */
    tracker: string;
    channels: number;
    /** Pattern slots. */
    patterns: number;
    /** Samples kept by all instruments. */
    samples: number;
    /** Entries of the order list. */
    songLength: number;
    restartPosition: number;
    linearFrequencies: boolean;
    /** Initial ticks per row. */
    speed: number;
    bpm: number;
    /** The output rate the song was opened for. */
    rate: number;
    instruments: InstrumentInfo[];
    /** The order list: the pattern of each position. */
    orders: number[];
}

export interface PassLength {
    frames: number;
    seconds: number;
    /** True when the song never returns to a row within 30 minutes. */
    capped: boolean;
}

export interface Position {
    order: number;
    pattern: number;
    row: number;
    tick: number;
    frame: number;
    seconds: number;
    /** Passes completed. */
    pass: number;
    ended: boolean;
}

/** A pattern's cells: rows * channels cells of five bytes (note, instrument, volume column, effect, parameter). */
export interface PatternCells {
    rows: number;
    channels: number;
    data: Uint8Array;
}

export interface Rendered<T> {
    /** Frames of song written: fewer than asked only at the end, 0 once ended. */
    rendered: number;
    /** Interleaved stereo, valid until the next render. */
    samples: T;
}

export type SongBytes = ArrayBuffer | ArrayBufferView;
export type SongSource = SongBytes | Blob | string | URL;
export type WasmSource = WebAssembly.Module | BufferSource | string | URL;

export interface OpenOptions {
    /** Output rate, 8,000 to 192,000 (default 44,100). */
    rate?: number;
}

/** One instance of the WebAssembly module, with its own memory. */
export declare class Engine {
    readonly version: number;
    /** Allocations the module has made since it started (rendering makes none). */
    readonly allocations: number;
    /** Opens a song from its bytes; a refused one throws a Qz5mError with the load report. */
    open(bytes: SongBytes, options?: OpenOptions): Song;
    /** Opens the built-in song, its instruments made by the synthesizer. */
    openBuiltin(options?: OpenOptions): Song;
    /** The built-in song's image after the bake, as an XM file. */
    builtinImage(): Uint8Array;
    /** The C API's sentence for a status value. */
    statusMessage(status: number): string;
}

/** A song opened on an engine: what it holds, and its playback. */
export declare class Song {
    readonly engine: Engine;
    readonly report: LoadReport;
    readonly info: SongInfo;
    /** One pass from the start (measured once). */
    readonly pass: PassLength;
    /** Seconds of one pass. */
    readonly duration: number;
    /** Times the song plays again after its first pass (-1: forever). */
    repeats: number;
    /** Muted channels as bits (bit c: channel c + 1). */
    muted: number;
    patternRows(pattern: number): number;
    /** Where the next frame to render lies; fills into when given. */
    position(into?: Partial<Position>): Position;
    seek(seconds: number): void;
    seekFrame(frame: number): void;
    /** Moves to a row of an order position, as a pattern jump does. */
    setPosition(order: number, row?: number): void;
    mute(channel: number, muted?: boolean): void;
    solo(channel: number): void;
    /** Room for frames frames of output, so that the renders after it allocate nothing. */
    reserve(frames: number): void;
    /** Floats, 1.0 full scale. */
    renderFloat(frames: number): Rendered<Float32Array>;
    /** 16-bit: at 44,100 Hz byte for byte what qz5m-render writes. */
    render16(frames: number): Rendered<Int16Array>;
    /** Renders left.length frames into two channel arrays (Web Audio's layout); the frames of song written. */
    renderChannels(left: Float32Array, right: Float32Array): number;
    cells(pattern: number): PatternCells | null;
    close(): void;
}

/** Instantiates a compiled module synchronously (also in an AudioWorklet). */
export declare function instantiate(module: WebAssembly.Module): Engine;
/** Compiles the module: the package's own (once per page) unless another is given. */
export declare function compileEngine(wasm?: WasmSource): Promise<WebAssembly.Module>;
/** A new engine instance. */
export declare function loadEngine(options?: { wasm?: WasmSource }): Promise<Engine>;
/** A song's bytes from a URL (in Node also a file path), a Blob, an ArrayBuffer or a typed array. */
export declare function fetchSong(source: SongSource): Promise<Uint8Array>;

export interface RenderOptions extends OpenOptions {
    /** Seconds to render, the song going on past its end; default: its passes. */
    seconds?: number;
    /** Passes after the first (default 0). */
    repeats?: number;
    /** The engine to use; a new one otherwise. */
    engine?: Engine;
    wasm?: WasmSource;
}

type Source = SongSource | typeof builtinSong;

export declare function openSong(source: Source, options?: OpenOptions & { engine?: Engine; wasm?: WasmSource }): Promise<Song>;
/** Interleaved 16-bit stereo. */
export declare function render16(source: Source | Song, options?: RenderOptions): Promise<{ samples: Int16Array; rate: number }>;
/** The bytes of a WAV file: 16-bit stereo, as qz5m-render writes it. */
export declare function renderWav(source: Source | Song, options?: RenderOptions): Promise<Uint8Array>;
/** An AudioBuffer of the float mix (in a page). */
export declare function renderAudioBuffer(source: Source | Song, options?: RenderOptions): Promise<AudioBuffer>;

/** WAV bytes for interleaved 16-bit samples. */
export declare function encodeWav(samples: Int16Array, rate: number, channels?: number): Uint8Array;
/** A float sample as the engine makes it 16-bit: clamped, nearest, ties to even. */
export declare function floatTo16(value: number): number;

export interface CellFields {
    note: string;
    instrument: string;
    volume: string;
    effect: string;
}
export declare function cellFields(data: Uint8Array, index: number): CellFields;
/** "C-4 01 v40 A0F". */
export declare function cellText(data: Uint8Array, index: number): string;
export declare function noteText(note: number): string;
export declare function volumeText(volume: number): string;
export declare function effectText(effect: number, param: number): string;

export interface HeardPosition {
    order: number;
    pattern: number;
    row: number;
    seconds: number;
    pass: number;
}

export interface PlayerOptions {
    /** Where the output goes: the context's destination unless given; null leaves it unconnected. */
    destination?: AudioNode | null;
    wasm?: WasmSource;
    repeats?: number;
}

export type PlayerState = 'empty' | 'stopped' | 'playing' | 'paused';

export interface Qz5mPlayerEventMap {
    load: CustomEvent<{ info: SongInfo; report: LoadReport }>;
    position: CustomEvent<HeardPosition>;
    statechange: Event;
    ended: Event;
}

/** Plays songs on an AudioContext (or an OfflineAudioContext) through an AudioWorklet. */
export declare class Qz5mPlayer extends EventTarget {
    static create(context: BaseAudioContext, options?: PlayerOptions): Promise<Qz5mPlayer>;
    readonly context: BaseAudioContext;
    /** The player's output. */
    readonly node: AudioNode;
    /** The page's own instance of the module, for what it shows. */
    readonly engine: Engine;
    readonly state: PlayerState;
    readonly builtin: boolean;
    readonly info: SongInfo | null;
    readonly report: LoadReport | null;
    readonly duration: number;
    /** The last position heard. */
    readonly position: HeardPosition | null;
    /** Seconds into the song now heard. */
    readonly currentTime: number;
    repeats: number;
    volume: number;
    muted: number;
    load(source: SongSource): Promise<{ info: SongInfo; report: LoadReport }>;
    loadBuiltin(): Promise<{ info: SongInfo; report: LoadReport }>;
    play(): Promise<void>;
    pause(): Promise<void>;
    togglePause(): Promise<void>;
    stop(): Promise<void>;
    seek(seconds: number): Promise<void>;
    setPosition(order: number, row?: number): Promise<void>;
    isMuted(channel: number): boolean;
    mute(channel: number, muted?: boolean): void;
    solo(channel: number): void;
    unmuteAll(): void;
    cells(pattern: number): PatternCells | null;
    /** Allocations the audio thread's engine has made (playing, seeking and muting make none). */
    workletAllocations(): Promise<number>;
    destroy(): void;
    addEventListener<K extends keyof Qz5mPlayerEventMap>(
        type: K,
        listener: (this: Qz5mPlayer, event: Qz5mPlayerEventMap[K]) => unknown,
        options?: boolean | AddEventListenerOptions,
    ): void;
    addEventListener(type: string, listener: EventListenerOrEventListenerObject | null, options?: boolean | AddEventListenerOptions): void;
}

// Records a call: every voice mixed into one mono audio recording and, beside
// it, the call's tiles painted on a canvas and recorded as a video with that
// audio. Inside the shell both go to disk in 10-second slices with a manifest,
// so a crash loses at most one slice; saving uploads the chosen one into the
// company's analysis files.
import type { UploadRequest, UploadSource } from '$lib/api/uploads';
import { ChunkStore } from './chunk-store';
import {
	AUDIO_TYPES,
	FRAME_HEIGHT,
	FRAME_WIDTH,
	MANIFEST_PATH,
	VIDEO_TYPES,
	audioExtension,
	audioFileName,
	parseManifest,
	pickType,
	plainType,
	recordingBase,
	recoveryManifests,
	videoExtension,
	videoFileName,
	type Manifest
} from './recorder-files';
import type { AnalysisFiles } from './recording-target';
import { paintScene, type FrameSources, type Painter, type Scene } from './scene-painter';

export const RECORDING_LIMIT_MS = 10_800_000;
export const SLICE_MS = 10_000;
const FPS = 15;

export type RecorderState = 'idle' | 'recording' | 'stopped' | 'saving' | 'saved';

/** The files under the application data folder, as the recorder uses them. */
export interface RecorderDisk {
	mkdir(path: string): Promise<void>;
	/** An empty file (truncating one that exists). */
	create(path: string): Promise<void>;
	append(path: string, bytes: Uint8Array): Promise<void>;
	writeText(path: string, text: string): Promise<void>;
	readText(path: string): Promise<string>;
	/** The file's size; a missing file counts 0. */
	size(path: string): Promise<number>;
	/** Up to `length` bytes from `offset` (fewer at the end). */
	read(path: string, offset: number, length: number): Promise<Uint8Array>;
	remove(path: string): Promise<void>;
	list(folder: string): Promise<string[]>;
}

/** What the recorder needs of a MediaRecorder. */
export interface MediaRecorderLike {
	readonly mimeType: string;
	readonly state: string;
	ondataavailable: ((event: { data: Blob }) => void) | null;
	onstop: (() => void) | null;
	start(slice: number): void;
	stop(): void;
}

export interface AudioNodeLike {
	connect(target: unknown): void;
	disconnect(): void;
}

export interface AudioMixContext {
	readonly state: string;
	resume(): Promise<void>;
	close(): Promise<void>;
	createMediaStreamDestination(): { stream: MediaStream; channelCount: number };
	createMediaStreamSource(stream: MediaStream): AudioNodeLike;
}

export interface RecorderCanvas {
	painter(): Painter | null;
	captureStream(fps: number): MediaStream;
}

export interface RecorderMedia {
	isTypeSupported(type: string): boolean;
	recorder(stream: MediaStream, options: MediaRecorderOptions): MediaRecorderLike;
	audioContext(): AudioMixContext;
	stream(tracks: MediaStreamTrack[]): MediaStream;
	canvas(width: number, height: number): RecorderCanvas;
	sources(): FrameSources & { release(): void };
}

export interface RecorderServices {
	findAnalysisFiles(company: string): Promise<AnalysisFiles | null>;
	ensureRecordingsFolder(company: string, instance: string, block: string): Promise<string>;
	uploadFile(
		company: string,
		instance: string,
		block: string,
		file: File,
		folder: string
	): Promise<unknown>;
	uploadInParts(request: UploadRequest, onProgress: (fraction: number) => void): Promise<unknown>;
}

export interface RecorderDeps {
	/** Null outside the shell: everything stays in memory. */
	disk: RecorderDisk | null;
	media: RecorderMedia;
	services: RecorderServices;
	now: () => number;
	log: (what: string, error: unknown) => void;
}

export interface RecordingMeta {
	callId: string;
	company: string;
	title: string;
}

export type Language = 'it' | 'en';

const blobBytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

export class CallRecorder {
	state = $state<RecorderState>('idle');
	startedAt = $state<number | null>(null);
	error = $state<string | null>(null);
	audioBytes = $state(0);
	videoBytes = $state(0);
	progress = $state(0);
	/** Which stream lost a chunk on the way to disk. */
	diskFailed = $state({ audio: false, video: false });
	/** The recording stopped by itself at the three-hour limit. */
	limitReached = $state(false);
	meta: Manifest | null = null;

	private manifestPath: string | null = null;
	private audioStore: ChunkStore | null = null;
	private videoStore: ChunkStore | null = null;
	/** The audio in one piece, when it was never on disk. */
	private audioPiece: Blob | null = null;
	private context: AudioMixContext | null = null;
	private destination: { stream: MediaStream; channelCount: number } | null = null;
	private sources = new Map<string, { node: AudioNodeLike; track: MediaStreamTrack }>();
	private recorders: MediaRecorderLike[] = [];
	private frameSources: (FrameSources & { release(): void }) | null = null;
	private paintTimer: ReturnType<typeof setInterval> | null = null;
	private limitTimer: ReturnType<typeof setTimeout> | null = null;
	private ended: Promise<void> = Promise.resolve();
	private stopping: Promise<void> | null = null;

	constructor(private readonly deps: RecorderDeps) {}

	get hasVideo(): boolean {
		return this.videoBytes > 0;
	}

	/** The audio type actually recorded ("" before a start). */
	get audioType(): string {
		return this.meta?.audioType ?? '';
	}

	get videoType(): string {
		return this.meta?.videoType ?? '';
	}

	async start(
		meta: RecordingMeta,
		tracks: Record<string, MediaStreamTrack>,
		scene: () => Scene
	): Promise<void> {
		if (this.state !== 'idle') return;
		const { media, now } = this.deps;
		this.state = 'recording';
		this.error = null;
		this.diskFailed = { audio: false, video: false };
		this.limitReached = false;
		this.stopping = null;
		const context = media.audioContext();
		this.context = context;
		if (context.state === 'suspended') void context.resume().catch(() => undefined);
		const destination = context.createMediaStreamDestination();
		destination.channelCount = 1;
		this.destination = destination;
		this.sync(tracks);
		const startedAt = now();
		this.startedAt = startedAt;
		this.audioBytes = 0;
		this.videoBytes = 0;
		this.progress = 0;
		this.audioPiece = null;
		const supported = (type: string) => media.isTypeSupported(type);
		let audioType = pickType(AUDIO_TYPES, supported);
		let videoType = pickType(VIDEO_TYPES, supported);

		// The recorders first: once started they name the type they really
		// record, which decides the files' names and the upload's type.
		const stops: Promise<void>[] = [];
		let audioRecorder: MediaRecorderLike;
		try {
			audioRecorder = media.recorder(destination.stream, {
				...(audioType ? { mimeType: audioType } : {}),
				audioBitsPerSecond: 32_000
			});
			audioRecorder.start(SLICE_MS);
		} catch (error) {
			for (const { node } of this.sources.values()) node.disconnect();
			this.sources.clear();
			void context.close().catch(() => undefined);
			this.context = null;
			this.destination = null;
			this.state = 'idle';
			throw error;
		}
		stops.push(this.watch(audioRecorder, 'audio'));
		audioType = audioRecorder.mimeType || audioType;

		let videoRecorder: MediaRecorderLike | null = null;
		try {
			videoRecorder = this.startVideo(scene, videoType);
			videoRecorder.start(SLICE_MS);
			stops.push(this.watch(videoRecorder, 'video'));
			videoType = videoRecorder.mimeType || videoType;
		} catch (error) {
			this.deps.log('call video recording', error);
			this.stopPainting();
			videoRecorder = null;
		}

		this.meta = {
			callId: String(meta.callId),
			company: String(meta.company),
			title: String(meta.title),
			startedAt,
			audioType,
			videoType,
			audio: '',
			video: null
		};
		const files = this.openDisk(this.meta, videoRecorder !== null);
		const mark = (kind: 'audio' | 'video') => () => {
			this.error = 'disk';
			this.diskFailed = { ...this.diskFailed, [kind]: true };
		};
		const writer = {
			append: async (path: string, chunk: Blob) =>
				this.deps.disk!.append(path, await blobBytes(chunk))
		};
		this.audioStore = new ChunkStore(
			'audio',
			files.then((f) => f?.audio ?? null),
			writer,
			mark('audio')
		);
		this.videoStore = new ChunkStore(
			'video',
			files.then((f) => f?.video ?? null),
			writer,
			mark('video')
		);
		this.ended = Promise.all(stops).then(() => this.finish());
		this.limitTimer = setTimeout(() => {
			this.limitReached = true;
			void this.stop();
		}, RECORDING_LIMIT_MS);
	}

	/** Adds a source for each new key or changed track; removes those no longer given. */
	sync(tracks: Record<string, MediaStreamTrack>): void {
		const context = this.context;
		const destination = this.destination;
		if (!context || !destination) return;
		for (const [key, source] of this.sources) {
			if (tracks[key] !== source.track) {
				source.node.disconnect();
				this.sources.delete(key);
			}
		}
		for (const [key, track] of Object.entries(tracks)) {
			if (this.sources.has(key)) continue;
			try {
				const node = context.createMediaStreamSource(this.deps.media.stream([track]));
				node.connect(destination);
				this.sources.set(key, { node, track });
			} catch (error) {
				this.deps.log('call recording source', error);
			}
		}
	}

	/** Stops both recorders and waits until every chunk is written. */
	stop(): Promise<void> {
		if (this.state !== 'recording') return this.stopping ?? Promise.resolve();
		if (!this.stopping) {
			for (const recorder of this.recorders) {
				if (recorder.state !== 'inactive') {
					try {
						recorder.stop();
					} catch (error) {
						this.deps.log('call recording stop', error);
					}
				}
			}
			this.stopping = this.ended;
		}
		return this.stopping;
	}

	/** The recording as a named file, or null before any start. */
	async file(
		kind: 'audio' | 'video',
		subject: string,
		fallback: string,
		language: Language
	): Promise<File | null> {
		const meta = this.meta;
		if (!meta) return null;
		if (kind === 'audio') {
			const audio = await this.audioBlob();
			return audio
				? new File(
						[audio],
						audioFileName(subject, meta.startedAt, meta.audioType, fallback, language),
						{
							type: audio.type
						}
					)
				: null;
		}
		const source = await this.videoSource();
		const bytes = await source.read(0, source.size);
		return new File(
			[bytes as BlobPart],
			videoFileName(subject, meta.startedAt, meta.videoType, fallback, language),
			{ type: this.videoUploadType() }
		);
	}

	async save(
		company: string,
		kind: 'audio' | 'video',
		subject: string,
		fallback: string,
		language: Language
	): Promise<void> {
		const meta = this.meta;
		if (!meta) return;
		const { services } = this.deps;
		this.state = 'saving';
		this.error = null;
		this.progress = 0;
		try {
			const target = await services.findAnalysisFiles(company);
			if (!target) throw new Error('no-analysis');
			const folder = await services.ensureRecordingsFolder(company, target.instance, target.block);
			if (kind === 'audio') {
				const file = await this.file('audio', subject, fallback, language);
				if (!file) throw new Error('no-audio');
				await services.uploadFile(company, target.instance, target.block, file, folder);
			} else {
				await services.uploadInParts(
					{
						company,
						instance: target.instance,
						block: target.block,
						folder,
						name: videoFileName(subject, meta.startedAt, meta.videoType, fallback, language),
						type: this.videoUploadType(),
						teamOnly: true,
						source: await this.videoSource()
					},
					(fraction) => (this.progress = fraction)
				);
			}
			await this.clear();
			this.state = 'saved';
		} catch (error) {
			this.error = error instanceof Error ? error.message : String(error);
			this.state = 'stopped';
			throw error;
		}
	}

	/** Deletes everything and goes back to "idle". */
	async discard(): Promise<void> {
		await this.clear();
		this.error = null;
		this.diskFailed = { audio: false, video: false };
		this.state = 'idle';
	}

	/** The ".json" files of the folder "calls" as "calls/<name>", in name order. */
	static async listRecoveryManifests(disk: RecorderDisk | null): Promise<string[]> {
		if (!disk) return [];
		try {
			return recoveryManifests(await disk.list('calls'));
		} catch {
			return [];
		}
	}

	/**
	 * A recorder in "stopped" over the files of a manifest, or null: outside
	 * the shell, for a path that is no manifest of "calls", for a manifest that
	 * names files other than its own (then only the manifest goes), and for a
	 * recording with nothing in it (then its files go).
	 */
	static async recover(path: string, deps: RecorderDeps): Promise<CallRecorder | null> {
		const disk = deps.disk;
		if (!disk || !MANIFEST_PATH.test(path)) return null;
		try {
			const meta = parseManifest(path, await disk.readText(path));
			if (!meta) {
				await disk.remove(path).catch(() => undefined);
				return null;
			}
			const recorder = new CallRecorder(deps);
			recorder.meta = meta;
			recorder.manifestPath = path;
			recorder.startedAt = meta.startedAt;
			const writer = { append: async () => undefined };
			recorder.audioStore = new ChunkStore('audio', meta.audio || null, writer, () => undefined);
			recorder.videoStore = new ChunkStore('video', meta.video, writer, () => undefined);
			await Promise.all([recorder.audioStore.settled(), recorder.videoStore.settled()]);
			const size = (file: string | null) =>
				file ? disk.size(file).catch(() => 0) : Promise.resolve(0);
			[recorder.audioBytes, recorder.videoBytes] = await Promise.all([
				size(meta.audio || null),
				size(meta.video)
			]);
			if (recorder.audioBytes === 0 && recorder.videoBytes === 0) {
				await recorder.clear();
				return null;
			}
			recorder.state = 'stopped';
			return recorder;
		} catch (error) {
			deps.log('call recording recover', error);
			return null;
		}
	}

	private watch(recorder: MediaRecorderLike, kind: 'audio' | 'video'): Promise<void> {
		this.recorders.push(recorder);
		recorder.ondataavailable = (event) => {
			const chunk = event.data;
			if (!chunk || chunk.size === 0) return;
			if (kind === 'audio') {
				this.audioBytes += chunk.size;
				void this.audioStore?.add(chunk);
			} else {
				this.videoBytes += chunk.size;
				void this.videoStore?.add(chunk);
			}
		};
		return new Promise((resolve) => (recorder.onstop = () => resolve()));
	}

	private startVideo(scene: () => Scene, type: string): MediaRecorderLike {
		const { media } = this.deps;
		const canvas = media.canvas(FRAME_WIDTH, FRAME_HEIGHT);
		const painter = canvas.painter();
		if (!painter) throw new Error('no 2D canvas');
		const sources = media.sources();
		this.frameSources = sources;
		const paint = () => {
			try {
				paintScene(painter, scene(), sources);
			} catch (error) {
				this.deps.log('call recording frame', error);
			}
		};
		paint();
		this.paintTimer = setInterval(paint, 1000 / FPS);
		const tracks = [
			...canvas.captureStream(FPS).getVideoTracks(),
			...(this.destination?.stream.getAudioTracks() ?? [])
		];
		return media.recorder(media.stream(tracks), {
			...(type ? { mimeType: type } : {}),
			videoBitsPerSecond: 1_000_000,
			audioBitsPerSecond: 64_000
		});
	}

	/** Makes the folder, the empty files and the manifest; null keeps everything in memory. */
	private async openDisk(
		meta: Manifest,
		withVideo: boolean
	): Promise<{ audio: string; video: string | null } | null> {
		const disk = this.deps.disk;
		if (!disk) return null;
		try {
			await disk.mkdir('calls').catch(() => undefined);
			const base = recordingBase(meta.callId, meta.startedAt);
			const audio = `${base}.audio.${audioExtension(meta.audioType)}`;
			const video = withVideo ? `${base}.${videoExtension(meta.videoType)}` : null;
			await disk.create(audio);
			if (video) await disk.create(video);
			meta.audio = audio;
			meta.video = video;
			const manifest = `${base}.json`;
			await disk.writeText(manifest, JSON.stringify(meta));
			this.manifestPath = manifest;
			return { audio, video };
		} catch (error) {
			this.deps.log('call recording disk', error);
			meta.audio = '';
			meta.video = null;
			return null;
		}
	}

	private async finish(): Promise<void> {
		if (this.limitTimer) clearTimeout(this.limitTimer);
		this.limitTimer = null;
		this.stopPainting();
		await Promise.all([this.audioStore?.settled(), this.videoStore?.settled()]);
		if (this.audioStore && !this.audioStore.onDisk) {
			this.audioPiece = new Blob(this.audioStore.memory, {
				type: this.meta?.audioType || 'audio/webm'
			});
			this.audioStore.forget();
		}
		for (const { node } of this.sources.values()) node.disconnect();
		this.sources.clear();
		this.frameSources?.release();
		this.frameSources = null;
		await this.context?.close().catch(() => undefined);
		this.context = null;
		this.destination = null;
		this.recorders = [];
		this.state = this.audioBytes + this.videoBytes > 0 ? 'stopped' : 'idle';
	}

	private stopPainting(): void {
		if (this.paintTimer) clearInterval(this.paintTimer);
		this.paintTimer = null;
	}

	/** The audio's upload type: the recorded type without parameters, matching its extension. */
	private audioUploadType(): string {
		const type = this.meta?.audioType ?? '';
		return plainType(type, audioExtension(type) === 'm4a' ? 'audio/mp4' : 'audio/webm');
	}

	private videoUploadType(): string {
		const type = this.meta?.videoType ?? '';
		return plainType(type, videoExtension(type) === 'mp4' ? 'video/mp4' : 'video/webm');
	}

	/**
	 * The whole audio: the bytes on disk followed by the chunks that a failed
	 * write left in memory, or the piece gathered without a disk; null when empty.
	 */
	private async audioBlob(): Promise<Blob | null> {
		const parts: BlobPart[] = [];
		const path = this.audioStore?.file ?? null;
		if (path && this.deps.disk) {
			const size = await this.deps.disk.size(path);
			if (size > 0) parts.push((await this.deps.disk.read(path, 0, size)) as BlobPart);
		}
		if (this.audioPiece) parts.push(this.audioPiece);
		parts.push(...(this.audioStore?.memory ?? []));
		const blob = new Blob(parts, { type: this.audioUploadType() });
		return blob.size > 0 ? blob : null;
	}

	/** The video read in slices: from its file, or from the chunks in memory. */
	private async videoSource(): Promise<UploadSource> {
		const path = this.videoStore?.file ?? null;
		const disk = this.deps.disk;
		if (path && disk) {
			const size = await disk.size(path);
			return { size, read: (offset, length) => disk.read(path, offset, length) };
		}
		const whole = new Blob(this.videoStore?.memory ?? []);
		return {
			size: whole.size,
			read: async (offset, length) => blobBytes(whole.slice(offset, offset + length))
		};
	}

	private async clear(): Promise<void> {
		this.audioPiece = null;
		this.audioStore?.forget();
		this.videoStore?.forget();
		const disk = this.deps.disk;
		if (disk) {
			const files = [this.videoStore?.file, this.audioStore?.file, this.manifestPath].filter(
				(f): f is string => !!f
			);
			await Promise.all(files.map((f) => disk.remove(f).catch(() => undefined)));
		}
		this.audioStore = null;
		this.videoStore = null;
		this.manifestPath = null;
		this.audioBytes = 0;
		this.videoBytes = 0;
		this.progress = 0;
	}
}

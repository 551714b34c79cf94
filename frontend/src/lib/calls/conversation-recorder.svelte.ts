// Records a conversation held in person or on the phone with the microphone,
// while a staff member has a client's analysis activation open, and saves it
// as an audio file into that activation's team-only recordings folder. It
// goes on while the staff member works elsewhere in the activation, stops by
// itself after three hours, and saves what it has when the activation closes.
import type { MediaRecorderLike } from './call-recorder.svelte';
import { AUDIO_TYPES, audioFileName, pickType, plainType } from './recorder-files';

export const CONVERSATION_LIMIT_MS = 10_800_000;
export const LEVELS_KEPT = 48;
const TICK_MS = 500;
const METER_PAUSE_MS = 90;

export type ConversationState = 'idle' | 'recording' | 'paused' | 'stopped';

export interface PausableRecorder extends MediaRecorderLike {
	pause(): void;
	resume(): void;
}

export interface ConversationTexts {
	defaultSubject: string;
	saved: string;
	keptHere: string;
	noPermission: string;
	tooLong: string;
}

/** A recording that could not be saved when its activation closed. */
export interface KeptRecording {
	blob: Blob;
	startedAt: number;
	subject: string;
	elapsed: number;
}

/**
 * Recordings whose automatic save failed, per company and activation, for as
 * long as the page lives: the activation's recorder takes its one back.
 */
export class KeptRecordings {
	private readonly kept = new Map<string, KeptRecording>();
	keep(key: string, recording: KeptRecording): void {
		this.kept.set(key, recording);
	}
	take(key: string): KeptRecording | null {
		const found = this.kept.get(key) ?? null;
		this.kept.delete(key);
		return found;
	}
	has(key: string): boolean {
		return this.kept.has(key);
	}
}

export interface ConversationDeps {
	microphone(): Promise<MediaStream>;
	isTypeSupported(type: string): boolean;
	recorder(stream: MediaStream, options: MediaRecorderOptions): PausableRecorder;
	/** Time-domain bytes of the microphone (an analyser of size 512), or null without one. */
	analyser(stream: MediaStream): { read(): Uint8Array; close(): void } | null;
	ensureFolder(company: string, instance: string, block: string): Promise<string>;
	upload(
		company: string,
		instance: string,
		block: string,
		file: File,
		folder: string
	): Promise<unknown>;
	toast: {
		success(text: string): void;
		error(text: string): void;
		info(text: string): void;
	};
	texts(): ConversationTexts;
	language(): 'it' | 'en';
	now(): number;
	/** Runs the callback at the next animation frame. */
	frame(callback: () => void): void;
	kept: KeptRecordings;
}

/** A sound level from 0 to 1: four times the root mean square of the centred samples. */
export function levelOf(bytes: Uint8Array): number {
	if (bytes.length === 0) return 0;
	let sum = 0;
	for (const b of bytes) {
		const v = (b - 128) / 128;
		sum += v * v;
	}
	return Math.min(1, Math.sqrt(sum / bytes.length) * 4);
}

/** Megabytes with at most one decimal, in the language's number format. */
export const conversationMegabytes = (bytes: number, tag: string): string =>
	new Intl.NumberFormat(tag, { maximumFractionDigits: 1 }).format(bytes / 1_000_000);

export class ConversationRecorder {
	state = $state<ConversationState>('idle');
	elapsed = $state(0);
	levels = $state<number[]>([]);
	startedAt = $state(0);
	subject = $state('');
	recording = $state<Blob | null>(null);
	saving = $state(false);
	discardArmed = $state(false);
	open = $state(false);

	private accumulated = 0;
	private resumedAt = 0;
	private goingAway = false;
	private chosenType = '';
	/** The type the recorder reports once started. */
	private recordedMime = '';
	private chunks: Blob[] = [];
	private stream: MediaStream | null = null;
	private mediaRecorder: PausableRecorder | null = null;
	private meter: { read(): Uint8Array; close(): void } | null = null;
	private meterTimer: ReturnType<typeof setTimeout> | null = null;
	private tick: ReturnType<typeof setInterval> | null = null;
	private stopped: Promise<void> = Promise.resolve();

	constructor(
		private readonly deps: ConversationDeps,
		readonly companyId: string,
		readonly instance: string,
		readonly block: string,
		private readonly onsaved?: () => void | Promise<void>
	) {
		const kept = deps.kept.take(this.key);
		if (kept) {
			this.recording = kept.blob;
			this.startedAt = kept.startedAt;
			this.subject = kept.subject;
			this.elapsed = kept.elapsed;
			this.state = 'stopped';
		}
	}

	get key(): string {
		return `${this.companyId}/${this.instance}`;
	}

	get active(): boolean {
		return this.state === 'recording' || this.state === 'paused';
	}

	async start(): Promise<void> {
		if (this.state !== 'idle' || this.goingAway) return;
		const { deps } = this;
		let stream: MediaStream;
		try {
			stream = await deps.microphone();
		} catch {
			deps.toast.error(deps.texts().noPermission);
			return;
		}
		if (this.goingAway) {
			for (const track of stream.getTracks()) track.stop();
			return;
		}
		this.stream = stream;
		this.chosenType = pickType(AUDIO_TYPES, (t) => deps.isTypeSupported(t));
		let recorder: PausableRecorder;
		try {
			recorder = deps.recorder(stream, {
				...(this.chosenType ? { mimeType: this.chosenType } : {}),
				audioBitsPerSecond: 32_000
			});
			this.chunks = [];
			recorder.ondataavailable = (event) => {
				if (event.data && event.data.size > 0) this.chunks.push(event.data);
			};
			this.stopped = new Promise((resolve) => (recorder.onstop = () => resolve(this.finish())));
			recorder.start(10_000);
			this.recordedMime = recorder.mimeType;
		} catch {
			this.release();
			deps.toast.error(deps.texts().noPermission);
			return;
		}
		this.mediaRecorder = recorder;
		this.meter = deps.analyser(stream);
		this.startedAt = deps.now();
		this.accumulated = 0;
		this.resumedAt = deps.now();
		this.elapsed = 0;
		this.levels = [];
		this.state = 'recording';
		this.tick = setInterval(() => this.onTick(), TICK_MS);
		this.readLevel();
	}

	pause(): void {
		if (this.state !== 'recording' || !this.mediaRecorder) return;
		this.mediaRecorder.pause();
		this.accumulated += this.deps.now() - this.resumedAt;
		this.state = 'paused';
	}

	resume(): void {
		if (this.state !== 'paused' || !this.mediaRecorder) return;
		this.mediaRecorder.resume();
		this.resumedAt = this.deps.now();
		this.state = 'recording';
	}

	/** Stops the recording; resolves once the recorded audio is gathered. */
	stop(): Promise<void> {
		if (!this.active || !this.mediaRecorder) return this.stopped;
		if (this.state === 'recording') this.accumulated += this.deps.now() - this.resumedAt;
		this.elapsed = this.accumulated;
		this.clearTick();
		const recorder = this.mediaRecorder;
		this.mediaRecorder = null;
		if (recorder.state !== 'inactive') recorder.stop();
		return this.stopped;
	}

	/** Saves the waiting recording; true when it went up. */
	async save(): Promise<boolean> {
		const blob = this.recording;
		if (!blob || this.saving) return false;
		const { deps } = this;
		const t = deps.texts();
		this.saving = true;
		try {
			const name = audioFileName(
				this.subject,
				this.startedAt,
				blob.type,
				t.defaultSubject,
				deps.language()
			);
			const folder = await deps.ensureFolder(this.companyId, this.instance, this.block);
			const file = new File([blob], name, { type: plainType(blob.type, 'audio/webm') });
			await deps.upload(this.companyId, this.instance, this.block, file, folder);
			deps.toast.success(t.saved);
			this.reset();
			this.open = false;
			await this.onsaved?.();
			return true;
		} catch (error) {
			const message = error instanceof Error ? error.message : String(error);
			deps.toast.error(`${message} ${t.keptHere}`);
			// The page keeps it for this activation: its recorder offers it again.
			if (this.goingAway)
				deps.kept.keep(this.key, {
					blob,
					startedAt: this.startedAt,
					subject: this.subject,
					elapsed: this.elapsed
				});
			return false;
		} finally {
			this.saving = false;
		}
	}

	/** First press arms, the second drops the recording. */
	discard(): void {
		if (!this.discardArmed) {
			this.discardArmed = true;
			return;
		}
		this.reset();
	}

	closeDialog(): void {
		this.open = false;
		this.discardArmed = false;
	}

	/** The activation closes: a running recording stops and saves, a waiting one saves. */
	async goAway(): Promise<void> {
		if (this.goingAway) return;
		this.goingAway = true;
		this.clearTick();
		if (this.active && this.mediaRecorder) {
			await this.stop();
			return;
		}
		this.release();
		if (this.recording && this.recording.size > 0) await this.save();
	}

	private async finish(): Promise<void> {
		const blob = new Blob(this.chunks, {
			type: this.recordedMime || this.chosenType || 'audio/webm'
		});
		this.chunks = [];
		this.recording = blob.size > 0 ? blob : null;
		this.state = blob.size > 0 ? 'stopped' : 'idle';
		this.release();
		if (this.goingAway && blob.size > 0) await this.save();
	}

	private onTick(): void {
		const running = this.state === 'recording' ? this.deps.now() - this.resumedAt : 0;
		this.elapsed = this.accumulated + running;
		if (this.elapsed >= CONVERSATION_LIMIT_MS) {
			this.deps.toast.info(this.deps.texts().tooLong);
			void this.stop();
		}
	}

	private readLevel(): void {
		const meter = this.meter;
		if (!meter) return;
		const level = this.state === 'recording' ? levelOf(meter.read()) : 0;
		this.levels = [...this.levels, level].slice(-LEVELS_KEPT);
		this.deps.frame(() => {
			if (this.meter !== meter) return;
			this.meterTimer = setTimeout(() => this.readLevel(), METER_PAUSE_MS);
		});
	}

	private clearTick(): void {
		if (this.tick) clearInterval(this.tick);
		this.tick = null;
	}

	private release(): void {
		if (this.meterTimer) clearTimeout(this.meterTimer);
		this.meterTimer = null;
		this.meter?.close();
		this.meter = null;
		for (const track of this.stream?.getTracks() ?? []) track.stop();
		this.stream = null;
	}

	private reset(): void {
		this.recording = null;
		this.subject = '';
		this.elapsed = 0;
		this.accumulated = 0;
		this.levels = [];
		this.discardArmed = false;
		this.state = 'idle';
	}
}

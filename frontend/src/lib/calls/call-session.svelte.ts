// One person's presence in one call: the call socket (signalling and the
// call's state), one peer connection with the media relay (own tracks pushed
// by name, the others' tracks pulled by name), who speaks, the connection
// quality and the devices. It reconnects by itself and ends with a reason.
import { reconnectDelay, type CallRecord, type CallsApi, type JoinAnswer } from './calls-api';
import type { SocketLike } from './ring.svelte';

export type Phase = 'connecting' | 'live' | 'reconnecting' | 'ended';
export type EndReason = 'ended' | 'left' | 'cancelled' | 'missed' | 'replaced' | 'failed';
export type Quality = 'unknown' | 'good' | 'fair' | 'poor';
export type StreamKind = 'audio' | 'video' | 'screen' | 'screen-audio';

export interface Participant {
	id: string;
	name: string;
	team: boolean;
	away: boolean;
	mic: boolean;
	cam: boolean;
	screen: boolean;
	sessionId?: string;
	tracks: { trackName: string; kind: string }[];
}

export interface Notice {
	kind: 'declined' | 'missed';
	ids: string[];
	at: number;
}

export interface SessionDeps {
	api: Pick<CallsApi, 'join'>;
	socket: (ticket: string) => SocketLike;
	/** A peer connection, or null where the webview has none. */
	peer: ((config: RTCConfiguration) => RTCPeerConnection) | null;
	media: Pick<MediaDevices, 'getUserMedia' | 'getDisplayMedia' | 'enumerateDevices'> & {
		addEventListener?: MediaDevices['addEventListener'];
	};
	now: () => number;
	sleep: (ms: number) => Promise<void>;
	log: (what: string, error: unknown) => void;
	/** Time-domain bytes of one audio track; by default an analyser in the shared audio context. */
	meter?: (track: MediaStreamTrack) => Meter | null;
}

/** 512 time-domain samples of one audio track at a time. */
export interface Meter {
	read(): Uint8Array;
	close(): void;
}

export interface SessionHooks {
	onstate?: () => void;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const OPEN = 1;
const HELLO_LIMIT = 15_000;
const REQUEST_LIMIT = 20_000;
const KEEPALIVE = 20_000;
const PONG_LIMIT = 40_000;
const GIVE_UP = 120_000;
const METER_EVERY = 150;
const LOUD = 0.04;
const SPEAKING_FOR = 600;

/** Loudness of time-domain bytes: the root mean square of the centred samples. */
export function loudness(bytes: Uint8Array): number {
	if (bytes.length === 0) return 0;
	let sum = 0;
	for (const b of bytes) {
		const v = (b - 128) / 128;
		sum += v * v;
	}
	return Math.sqrt(sum / bytes.length);
}

// The meters of every session share one audio context, made on first use.
let audioContext: AudioContext | null = null;

function analyserMeter(track: MediaStreamTrack): Meter | null {
	if (typeof AudioContext === 'undefined') return null;
	try {
		audioContext ??= new AudioContext();
		if (audioContext.state === 'suspended') void audioContext.resume().catch(() => undefined);
		const node = audioContext.createAnalyser();
		node.fftSize = 512;
		const source = audioContext.createMediaStreamSource(new MediaStream([track]));
		source.connect(node);
		const bytes = new Uint8Array(node.fftSize);
		return {
			read: () => {
				if (audioContext?.state === 'suspended') void audioContext.resume().catch(() => undefined);
				node.getByteTimeDomainData(bytes);
				return bytes;
			},
			close: () => source.disconnect()
		};
	} catch {
		return null;
	}
}

/** Own track names: "<person>-<kind>-<8 random>", safe characters only, at most 64. */
export function trackName(person: string, kind: string, random = Math.random): string {
	let tail = '';
	while (tail.length < 8) tail += Math.floor(random() * 36).toString(36);
	return `${person}-${kind}-${tail}`.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 64);
}

/** Quality from round-trip time (seconds, 0 unknown) and packets lost and received. */
export function qualityOf(rtt: number | null, lost: number, received: number): Quality {
	if (rtt === null && received === 0) return 'unknown';
	const loss = lost + received === 0 ? 0 : lost / (lost + received);
	const seconds = rtt ?? 0;
	if (seconds < 0.3 && loss < 0.02) return 'good';
	if (seconds < 0.6 && loss < 0.08) return 'fair';
	return 'poor';
}

export function toParticipant(raw: unknown): Participant | null {
	const p = rec(raw);
	const id = text(p.id);
	if (!id) return null;
	return {
		id,
		name: text(p.name),
		team: p.team === true,
		away: p.away === true,
		mic: p.mic === true,
		cam: p.cam === true,
		screen: p.screen === true,
		sessionId: text(p.sessionId) || undefined,
		tracks: (Array.isArray(p.tracks) ? p.tracks : [])
			.map((t) => ({ trackName: text(rec(t).trackName), kind: text(rec(t).kind) }))
			.filter((t) => t.trackName !== '')
	};
}

interface Pending {
	resolve: (reply: Rec) => void;
	reject: (error: Error) => void;
	timer: ReturnType<typeof setTimeout>;
}

interface Published {
	track: MediaStreamTrack;
	transceiver: RTCRtpTransceiver;
	name: string;
	mid: string;
}

interface Pulled {
	person: string;
	kind: StreamKind;
	mid: string | null;
}

export class CallSession {
	phase = $state<Phase>('connecting');
	endReason = $state<EndReason | null>(null);
	call = $state<CallRecord | null>(null);
	me = $state<{ id: string; team: boolean } | null>(null);
	people = $state<Participant[]>([]);
	ringing = $state<{ name: string }[]>([]);
	recording = $state<{ name: string } | null>(null);
	streams = $state<Record<string, Partial<Record<StreamKind, MediaStream>>>>({});
	localStream = $state<MediaStream | null>(null);
	screenStream = $state<MediaStream | null>(null);
	mic = $state(true);
	cam = $state(false);
	screen = $state(false);
	speaking = $state<Record<string, boolean>>({});
	quality = $state<Quality>('unknown');
	notices = $state<Notice[]>([]);
	devices = $state<MediaDeviceInfo[]>([]);
	micId = $state('');
	camId = $state('');
	speakerId = $state('');

	private socket: SocketLike | null = null;
	private pc: RTCPeerConnection | null = null;
	private rid = 0;
	private readonly pending = new Map<number, Pending>();
	private queue: Promise<void> = Promise.resolve();
	private readonly published = new Map<string, Published>();
	private readonly pulled = new Map<string, Pulled>();
	private readonly mids = new Map<string, string>();
	private iceServers: RTCIceServer[] = [];
	private closing = false;
	private retrying = false;
	private sessionReady = false;
	private attempt = 0;
	private downSince = 0;
	private generation = 0;
	private keepalive: ReturnType<typeof setInterval> | null = null;
	private statsTimer: ReturnType<typeof setInterval> | null = null;
	private lastPackets = { lost: 0, received: 0 };
	private pongAt = 0;
	private left = false;
	private readonly meters = new Map<string, { track: MediaStreamTrack; meter: Meter | null }>();
	private readonly loudAt = new Map<string, number>();
	private meterTimer: ReturnType<typeof setInterval> | null = null;

	constructor(
		readonly id: string,
		private readonly hooks: SessionHooks,
		private readonly deps: SessionDeps
	) {}

	async startMedia(video: boolean): Promise<void> {
		const audio: MediaTrackConstraints = {
			echoCancellation: true,
			noiseSuppression: true,
			autoGainControl: true,
			...(this.micId ? { deviceId: { exact: this.micId } } : {})
		};
		const stream = await this.deps.media.getUserMedia({
			audio,
			video: video ? this.cameraConstraints() : false
		});
		this.localStream = stream;
		this.cam = stream.getVideoTracks().length > 0;
		await this.refreshDevices();
		this.micId = stream.getAudioTracks()[0]?.getSettings?.().deviceId ?? this.micId;
		this.camId = stream.getVideoTracks()[0]?.getSettings?.().deviceId ?? this.camId;
		this.deps.media.addEventListener?.('devicechange', () => void this.refreshDevices());
	}

	private cameraConstraints(): MediaTrackConstraints {
		return {
			width: { ideal: 1280 },
			height: { ideal: 720 },
			frameRate: { ideal: 24 },
			...(this.camId ? { deviceId: { exact: this.camId } } : {})
		};
	}

	async refreshDevices(): Promise<void> {
		try {
			this.devices = await this.deps.media.enumerateDevices();
		} catch {
			this.devices = [];
		}
	}

	async join(): Promise<void> {
		this.closing = false;
		// Without peer connections (Debian's WebKitGTK) there is no media to carry.
		if (!this.deps.peer) {
			this.end('failed');
			return;
		}
		this.meterTimer ??= setInterval(() => this.listen(), METER_EVERY);
		try {
			await this.connect();
		} catch (error) {
			this.deps.log('call connect', error);
			void this.reconnectLoop();
		}
	}

	async leave(forEveryone = false): Promise<void> {
		if (this.left) return;
		this.left = true;
		try {
			await this.request(forEveryone ? 'end' : 'leave');
		} catch {
			// Leaving goes on without the server's answer.
		}
		this.end(forEveryone ? 'ended' : 'left');
	}

	setMic(on: boolean): void {
		this.mic = on;
		for (const track of this.localStream?.getAudioTracks() ?? []) track.enabled = on;
		this.sendMedia({ mic: on });
	}

	async setCam(on: boolean): Promise<void> {
		if (on === this.cam) return;
		if (on) {
			const stream = await this.deps.media.getUserMedia({ video: this.cameraConstraints() });
			const track = stream.getVideoTracks()[0];
			if (!track) throw new Error('no camera track');
			const audio = this.localStream?.getAudioTracks() ?? [];
			for (const old of this.localStream?.getVideoTracks() ?? []) old.stop();
			this.localStream = new MediaStream([...audio, track]);
			this.camId = track.getSettings?.().deviceId ?? this.camId;
			this.cam = true;
			const sender = this.published.get('video');
			if (sender) await sender.transceiver.sender.replaceTrack(track);
			else if (this.phase === 'live') this.enqueue(() => this.publish(track, 'video'));
		} else {
			this.cam = false;
			this.enqueue(() => this.unpublish('video').catch((error) => this.deps.log('cam off', error)));
			for (const track of this.localStream?.getVideoTracks() ?? []) track.stop();
			this.localStream = new MediaStream(this.localStream?.getAudioTracks() ?? []);
		}
		this.sendMedia({ cam: this.cam });
	}

	/**
	 * Switches the microphone or the camera to another device; the new track
	 * takes the old one's place on its sender. A camera that is off only
	 * remembers the choice for when it comes on.
	 */
	async useDevice(kind: 'audioinput' | 'videoinput', deviceId: string): Promise<void> {
		if (kind === 'videoinput') {
			this.camId = deviceId;
			if (!this.cam) return;
		}
		const stream = await this.deps.media.getUserMedia(
			kind === 'audioinput'
				? {
						audio: {
							echoCancellation: true,
							noiseSuppression: true,
							autoGainControl: true,
							deviceId: { exact: deviceId }
						}
					}
				: { video: this.cameraConstraints() }
		);
		const track = kind === 'audioinput' ? stream.getAudioTracks()[0] : stream.getVideoTracks()[0];
		if (!track) throw new Error(`no ${kind} track`);
		const audio = kind === 'audioinput';
		if (audio) {
			track.enabled = this.mic;
			this.micId = track.getSettings?.().deviceId ?? deviceId;
		} else this.camId = track.getSettings?.().deviceId ?? deviceId;
		const old = audio
			? (this.localStream?.getAudioTracks() ?? [])
			: (this.localStream?.getVideoTracks() ?? []);
		const kept = audio
			? (this.localStream?.getVideoTracks() ?? [])
			: (this.localStream?.getAudioTracks() ?? []);
		this.localStream = new MediaStream(audio ? [track, ...kept] : [...kept, track]);
		for (const t of old) t.stop();
		const sender = this.published.get(audio ? 'audio' : 'video');
		if (sender) {
			await sender.transceiver.sender.replaceTrack(track);
			sender.track = track;
		}
	}

	async startScreen(): Promise<void> {
		if (this.screen) return;
		const stream = await this.deps.media.getDisplayMedia({
			video: { frameRate: { ideal: 15 } },
			audio: false
		});
		const track = stream.getVideoTracks()[0];
		if (track) {
			track.contentHint = 'detail';
			track.addEventListener('ended', () => void this.stopScreen());
		}
		this.screenStream = stream;
		this.screen = true;
		if (track && this.phase === 'live') this.enqueue(() => this.publish(track, 'screen'));
		this.sendMedia({ screen: true });
	}

	async stopScreen(): Promise<void> {
		if (!this.screen) return;
		this.enqueue(() =>
			this.unpublish('screen').catch((error) => this.deps.log('screen off', error))
		);
		for (const track of this.screenStream?.getTracks() ?? []) track.stop();
		this.screenStream = null;
		this.screen = false;
		this.sendMedia({ screen: false });
	}

	announceRecording(on: boolean): Promise<Rec> {
		return this.request('recording', { on });
	}

	ringAgain(id: string, companyName: string): Promise<Rec> {
		return this.request('ring', { id, companyName });
	}

	/** The audio to record: the own microphone and every received voice. */
	audioTracks(): Record<string, MediaStreamTrack> {
		const out: Record<string, MediaStreamTrack> = {};
		const own = this.localStream?.getAudioTracks()[0];
		if (own && this.me) out[`${this.me.id}:audio`] = own;
		for (const [person, kinds] of Object.entries(this.streams)) {
			for (const kind of ['audio', 'screen-audio'] as const) {
				const track = kinds[kind]?.getAudioTracks()[0];
				if (track) out[`${person}:${kind}`] = track;
			}
		}
		return out;
	}

	// Connection

	private async connect(): Promise<void> {
		const generation = ++this.generation;
		this.tearDown();
		let answer: JoinAnswer;
		try {
			answer = await this.deps.api.join(this.id);
		} catch (error) {
			const status = (error as { status?: unknown }).status;
			if (status === 404 || status === 409) {
				this.end('ended');
				return;
			}
			throw error;
		}
		if (generation !== this.generation || this.closing) return;
		this.call = answer.call;
		this.me = answer.me;
		this.iceServers = answer.iceServers as RTCIceServer[];
		const socket = this.deps.socket(answer.ticket);
		this.socket = socket;
		await new Promise<void>((resolve, reject) => {
			const timer = setTimeout(() => reject(new Error('timeout')), HELLO_LIMIT);
			socket.onmessage = (event) => {
				const message = this.message(event.data);
				if (message?.t === 'hello') {
					clearTimeout(timer);
					resolve();
				}
			};
			socket.onclose = (event) => {
				clearTimeout(timer);
				reject(new Error(`closed ${event.code}`));
			};
		});
		socket.onclose = (event) => this.closed(socket, event.code);
		this.pongAt = this.deps.now();
		this.keepalive = setInterval(() => {
			if (socket.readyState !== OPEN) return;
			if (this.deps.now() - this.pongAt > PONG_LIMIT) socket.close(4000, 'no pong');
			else socket.send('ping');
		}, KEEPALIVE);
		const pc = this.deps.peer!({ iceServers: this.iceServers, bundlePolicy: 'max-bundle' });
		this.pc = pc;
		pc.ontrack = (event) => this.received(event);
		pc.onconnectionstatechange = () => {
			if (this.pc !== pc || this.phase !== 'live') return;
			if (pc.connectionState === 'failed') void this.reconnectLoop();
			else if (pc.connectionState === 'disconnected')
				setTimeout(() => {
					if (this.pc === pc && this.phase === 'live' && pc.connectionState === 'disconnected')
						void this.reconnectLoop();
				}, 5000);
		};
		await this.request('session');
		if (generation !== this.generation) return;
		this.sessionReady = true;
		const audio = this.localStream?.getAudioTracks()[0];
		const video = this.cam ? this.localStream?.getVideoTracks()[0] : undefined;
		const screen = this.screen ? this.screenStream?.getVideoTracks()[0] : undefined;
		if (audio) this.enqueue(() => this.publish(audio, 'audio'));
		if (video) this.enqueue(() => this.publish(video, 'video'));
		if (screen) this.enqueue(() => this.publish(screen, 'screen'));
		await this.queue;
		this.sendMedia({ mic: this.mic, cam: this.cam, screen: this.screen });
		this.attempt = 0;
		this.downSince = 0;
		this.phase = 'live';
		this.startStats();
		this.pull();
	}

	private closed(socket: SocketLike, code: number): void {
		if (socket !== this.socket || this.closing) return;
		if (code === 4001) this.end('replaced');
		else if (this.phase === 'live') void this.reconnectLoop();
	}

	private async reconnectLoop(): Promise<void> {
		if (this.closing || this.phase === 'ended' || this.retrying) return;
		this.retrying = true;
		this.phase = 'reconnecting';
		this.quality = 'poor';
		if (!this.downSince) this.downSince = this.deps.now();
		this.tearDown();
		try {
			while (!this.closing) {
				if (this.deps.now() - this.downSince > GIVE_UP) {
					this.end('failed');
					return;
				}
				this.attempt += 1;
				await this.deps.sleep(reconnectDelay(this.attempt));
				if (this.closing) return;
				try {
					await this.connect();
					return;
				} catch (error) {
					this.deps.log('call reconnect', error);
				}
			}
		} finally {
			this.retrying = false;
		}
	}

	private tearDown(): void {
		if (this.keepalive) clearInterval(this.keepalive);
		if (this.statsTimer) clearInterval(this.statsTimer);
		this.keepalive = this.statsTimer = null;
		const socket = this.socket;
		this.socket = null;
		if (socket) {
			socket.onclose = null;
			socket.onmessage = null;
			if (socket.readyState <= OPEN) socket.close(1000, 'reconnect');
		}
		this.pc?.close();
		this.pc = null;
		this.sessionReady = false;
		for (const [, p] of this.pending) {
			clearTimeout(p.timer);
			p.reject(new Error('reconnecting'));
		}
		this.pending.clear();
		this.queue = Promise.resolve();
		this.published.clear();
		this.pulled.clear();
		this.mids.clear();
		this.streams = {};
	}

	end(reason: EndReason): void {
		this.closing = true;
		this.generation += 1;
		this.tearDown();
		this.stopMeters();
		for (const track of [
			...(this.localStream?.getTracks() ?? []),
			...(this.screenStream?.getTracks() ?? [])
		])
			track.stop();
		this.localStream = this.screenStream = null;
		this.endReason ??= reason;
		this.phase = 'ended';
		this.hooks.onstate?.();
	}

	// Who speaks

	/** One look at every voice: own microphone and each received audio. */
	private listen(): void {
		const now = this.deps.now();
		const tracks = this.audioTracks();
		for (const [key, entry] of [...this.meters])
			if (tracks[key] !== entry.track || entry.track.readyState === 'ended') {
				entry.meter?.close();
				this.meters.delete(key);
			}
		for (const [key, track] of Object.entries(tracks)) {
			if (track.readyState === 'ended' || this.meters.has(key)) continue;
			this.meters.set(key, { track, meter: (this.deps.meter ?? analyserMeter)(track) });
		}
		const people = new Set<string>();
		for (const [key, entry] of this.meters) {
			const person = key.slice(0, key.lastIndexOf(':'));
			people.add(person);
			if (!entry.meter || this.muted(person)) continue;
			if (loudness(entry.meter.read()) >= LOUD) this.loudAt.set(person, now);
		}
		const speaking: Record<string, boolean> = {};
		for (const person of people) {
			const at = this.loudAt.get(person);
			speaking[person] = at !== undefined && now - at < SPEAKING_FOR;
		}
		const before = this.speaking;
		const keys = Object.keys(speaking);
		if (keys.length !== Object.keys(before).length || keys.some((k) => before[k] !== speaking[k]))
			this.speaking = speaking;
	}

	private muted(person: string): boolean {
		if (person === this.me?.id) return !this.mic;
		return this.people.find((p) => p.id === person)?.mic === false;
	}

	private stopMeters(): void {
		if (this.meterTimer) clearInterval(this.meterTimer);
		this.meterTimer = null;
		for (const entry of this.meters.values()) entry.meter?.close();
		this.meters.clear();
		this.loudAt.clear();
	}

	// Signalling

	private request(t: string, fields: Rec = {}): Promise<Rec> {
		const socket = this.socket;
		if (!socket || socket.readyState !== OPEN) return Promise.reject(new Error('not connected'));
		const rid = ++this.rid;
		return new Promise<Rec>((resolve, reject) => {
			const timer = setTimeout(() => {
				this.pending.delete(rid);
				reject(new Error('timeout'));
			}, REQUEST_LIMIT);
			this.pending.set(rid, { resolve, reject, timer });
			socket.send(JSON.stringify({ t, rid, ...fields }));
		});
	}

	private sendMedia(fields: Rec): void {
		if (this.socket?.readyState === OPEN)
			this.socket.send(JSON.stringify({ t: 'media', ...fields }));
	}

	/** Handles one socket message; answers the parsed object (for the hello wait). */
	message(data: unknown): Rec | null {
		if (data === 'pong') {
			this.pongAt = this.deps.now();
			return null;
		}
		let m: Rec;
		try {
			m = rec(JSON.parse(String(data)));
		} catch {
			return null;
		}
		if (typeof m.rid === 'number') {
			const pending = this.pending.get(m.rid);
			if (!pending) return m;
			this.pending.delete(m.rid);
			clearTimeout(pending.timer);
			if (m.ok === true) pending.resolve(m);
			else pending.reject(new Error(text(m.error) || 'error'));
			return m;
		}
		switch (m.t) {
			case 'state': {
				const call = rec(m.call);
				if (typeof call.id === 'string')
					this.call = { ...(this.call ?? {}), ...call } as CallRecord;
				this.people = (Array.isArray(m.people) ? m.people : [])
					.map(toParticipant)
					.filter((p): p is Participant => p !== null);
				this.ringing = (Array.isArray(m.ringing) ? m.ringing : []).map((r) => ({
					name: text(rec(r).name)
				}));
				this.recording = m.recording ? { name: text(rec(m.recording).name) } : null;
				this.pull();
				this.hooks.onstate?.();
				break;
			}
			case 'declined':
				this.notices = [
					...this.notices,
					{ kind: 'declined', ids: [String(m.id ?? '')], at: this.deps.now() }
				];
				break;
			case 'missed':
				this.notices = [
					...this.notices,
					{
						kind: 'missed',
						ids: (Array.isArray(m.ids) ? m.ids : []).map(String),
						at: this.deps.now()
					}
				];
				break;
			case 'ended':
				this.end(
					m.status === 'cancelled' ? 'cancelled' : m.status === 'missed' ? 'missed' : 'ended'
				);
				break;
		}
		return m;
	}

	// Negotiation, one step at a time

	private enqueue(step: () => Promise<void>): void {
		this.queue = this.queue.then(step).catch((error) => this.deps.log('call step', error));
	}

	private async publish(track: MediaStreamTrack, kind: string): Promise<void> {
		const pc = this.pc;
		if (!pc || !this.me) return;
		const transceiver = pc.addTransceiver(track, { direction: 'sendonly' });
		const offer = await pc.createOffer();
		await pc.setLocalDescription(offer);
		const mid = transceiver.mid;
		if (!mid) throw new Error('no mid');
		const name = trackName(this.me.id, kind);
		const reply = await this.request('push', {
			offer: { type: offer.type, sdp: offer.sdp },
			tracks: [{ trackName: name, mid, kind }]
		});
		if (this.pc !== pc) return;
		await pc.setRemoteDescription(rec(reply.answer) as unknown as RTCSessionDescriptionInit);
		this.published.set(kind, { track, transceiver, name, mid });
	}

	private async unpublish(kind: string): Promise<void> {
		const pc = this.pc;
		const entry = this.published.get(kind);
		if (!pc || !entry) return;
		this.published.delete(kind);
		entry.transceiver.direction = 'inactive';
		const offer = await pc.createOffer();
		await pc.setLocalDescription(offer);
		const reply = await this.request('close', {
			mids: [entry.mid],
			offer: { type: offer.type, sdp: offer.sdp }
		});
		if (reply.answer && this.pc === pc)
			await pc.setRemoteDescription(rec(reply.answer) as unknown as RTCSessionDescriptionInit);
	}

	private pull(): void {
		if (!this.pc || !this.me || !this.sessionReady || this.phase === 'ended') return;
		const wanted = new Map<string, Pulled & { sessionId: string; trackName: string }>();
		for (const p of this.people) {
			if (p.id === this.me.id || p.away || !p.sessionId) continue;
			for (const t of p.tracks)
				wanted.set(`${p.sessionId}/${t.trackName}`, {
					person: p.id,
					kind: t.kind as StreamKind,
					mid: null,
					sessionId: p.sessionId,
					trackName: t.trackName
				});
		}
		for (const [key, entry] of [...this.pulled]) {
			if (wanted.has(key)) continue;
			this.pulled.delete(key);
			if (entry.mid) this.mids.delete(entry.mid);
			const kinds = { ...(this.streams[entry.person] ?? {}) };
			delete kinds[entry.kind];
			this.streams = { ...this.streams, [entry.person]: kinds };
		}
		const batch = [...wanted].filter(([key]) => !this.pulled.has(key));
		if (batch.length === 0) return;
		for (const [key, w] of batch)
			this.pulled.set(key, { person: w.person, kind: w.kind, mid: null });
		const pc = this.pc;
		this.enqueue(async () => {
			const keys = batch.map(([key]) => key).filter((key) => this.pulled.get(key)?.mid === null);
			if (keys.length === 0 || this.pc !== pc) return;
			try {
				const reply = await this.request('pull', {
					tracks: keys.map((key) => ({
						sessionId: wanted.get(key)!.sessionId,
						trackName: wanted.get(key)!.trackName
					}))
				});
				for (const t of Array.isArray(reply.tracks) ? reply.tracks : []) {
					const r = rec(t);
					const key = `${text(r.sessionId)}/${text(r.trackName)}`;
					const entry = this.pulled.get(key);
					if (!text(r.mid) || !text(r.sessionId) || !text(r.trackName) || r.errorCode || !entry)
						continue;
					entry.mid = text(r.mid);
					this.mids.set(entry.mid, key);
				}
				if (reply.renegotiate === true && reply.offer && this.pc === pc) {
					await pc.setRemoteDescription(rec(reply.offer) as unknown as RTCSessionDescriptionInit);
					const answer = await pc.createAnswer();
					await pc.setLocalDescription(answer);
					await this.request('renegotiate', { answer: { type: answer.type, sdp: answer.sdp } });
				}
			} catch (error) {
				this.deps.log('call pull', error);
				for (const key of keys) if (this.pulled.get(key)?.mid === null) this.pulled.delete(key);
			}
		});
	}

	private received(event: RTCTrackEvent): void {
		const mid = event.transceiver?.mid;
		const key = mid ? this.mids.get(mid) : undefined;
		const entry = key ? this.pulled.get(key) : undefined;
		if (!entry) return;
		this.streams = {
			...this.streams,
			[entry.person]: {
				...(this.streams[entry.person] ?? {}),
				[entry.kind]: new MediaStream([event.track])
			}
		};
	}

	private startStats(): void {
		this.lastPackets = { lost: 0, received: 0 };
		this.statsTimer = setInterval(() => void this.readStats(), 2000);
	}

	private async readStats(): Promise<void> {
		const pc = this.pc;
		if (!pc) return;
		let rtt: number | null = null;
		let remoteRtt: number | null = null;
		let lost = 0;
		let received = 0;
		try {
			(await pc.getStats()).forEach((report: Rec) => {
				if (report.type === 'candidate-pair' && report.state === 'succeeded') {
					if (typeof report.currentRoundTripTime === 'number') rtt = report.currentRoundTripTime;
				} else if (report.type === 'remote-inbound-rtp') {
					if (typeof report.roundTripTime === 'number') remoteRtt = report.roundTripTime;
				} else if (report.type === 'inbound-rtp') {
					lost += typeof report.packetsLost === 'number' ? report.packetsLost : 0;
					received += typeof report.packetsReceived === 'number' ? report.packetsReceived : 0;
				}
			});
		} catch {
			return;
		}
		const dLost = Math.max(0, lost - this.lastPackets.lost);
		const dReceived = Math.max(0, received - this.lastPackets.received);
		this.lastPackets = { lost, received };
		if (this.phase === 'live') this.quality = qualityOf(rtt ?? remoteRtt, dLost, dReceived);
	}
}

// The ring socket (`incomingCalls`): tells a running app about incoming calls
// and changes to the call list; and the live calls (`activeCalls`) that the
// frame, the customer shell and the team console show. Both live as long as
// the page; the frame starts them in the window "main" only.
import { CALLS_CHANGED, reconnectDelay, type CallRecord, type CallsApi } from './calls-api';

export interface SocketLike {
	readyState: number;
	send(data: string): void;
	close(code?: number, reason?: string): void;
	onopen: ((event: unknown) => void) | null;
	onmessage: ((event: { data: unknown }) => void) | null;
	onclose: ((event: { code: number }) => void) | null;
	onerror: ((event: unknown) => void) | null;
}

const OPEN = 1;
const NOT_CONFIGURED_RETRY = 900_000;
const FAILED_RETRY = 60_000;
const KEEPALIVE = 25_000;
const PONG_LIMIT = 60_000;

export interface RingRequest {
	id: string;
	incoming: true;
	from: string;
	company: string;
	mode: string;
}

export interface IncomingDeps {
	api: Pick<CallsApi, 'config' | 'phoneTicket'>;
	socket: (ticket: string) => SocketLike;
	openCallWindow: (request: RingRequest) => Promise<void>;
	notify: (title: string, body: string) => void;
	notifyTitle: (name: string) => string;
	/** Sends "call-ring-stop" to the call window; absent outside the shell. */
	ringStop?: (payload: { callId: string; reason: unknown }) => Promise<void>;
	onEnabled: () => void;
	dispatch: (name: string) => void;
	now: () => number;
	random: () => number;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export class IncomingCalls {
	enabled = $state(false);
	team = $state(false);
	stopped = true;
	attempt = 0;
	pongAt = 0;
	readonly seen = new Set<string>();
	private socket: SocketLike | null = null;
	private keepalive: ReturnType<typeof setInterval> | null = null;
	private retry: ReturnType<typeof setTimeout> | null = null;
	private connecting = false;

	constructor(private readonly deps: IncomingDeps) {}

	start(): () => void {
		const online = () => {
			if (!this.socket && !this.stopped) {
				this.clearRetry();
				void this.connect();
			}
		};
		if (this.stopped) {
			this.stopped = false;
			void this.connect();
		}
		globalThis.addEventListener?.('online', online);
		return () => {
			globalThis.removeEventListener?.('online', online);
			this.stop();
		};
	}

	stop(): void {
		this.stopped = true;
		this.clearRetry();
		this.clearKeepalive();
		const socket = this.socket;
		this.socket = null;
		socket?.close(1000, 'bye');
	}

	private clearRetry(): void {
		if (this.retry) clearTimeout(this.retry);
		this.retry = null;
	}

	private clearKeepalive(): void {
		if (this.keepalive) clearInterval(this.keepalive);
		this.keepalive = null;
	}

	private later(ms: number): void {
		this.clearRetry();
		if (this.stopped) return;
		this.retry = setTimeout(() => {
			this.retry = null;
			void this.connect();
		}, ms);
	}

	async connect(): Promise<void> {
		if (this.stopped || this.socket || this.connecting) return;
		this.connecting = true;
		let ticket: string;
		try {
			const config = await this.deps.api.config();
			const was = this.enabled;
			this.enabled = config !== null;
			this.team = config?.team === true;
			if (!was && this.enabled) this.deps.onEnabled();
			if (!config) return this.later(NOT_CONFIGURED_RETRY);
			ticket = await this.deps.api.phoneTicket();
		} catch {
			return this.later(FAILED_RETRY);
		} finally {
			this.connecting = false;
		}
		if (this.stopped || this.socket) return;
		const socket = this.deps.socket(ticket);
		this.socket = socket;
		socket.onopen = () => {
			this.attempt = 0;
			this.pongAt = this.deps.now();
			this.clearKeepalive();
			this.keepalive = setInterval(() => {
				if (socket.readyState !== OPEN) return;
				if (this.deps.now() - this.pongAt > PONG_LIMIT) socket.close(4000, 'no pong');
				else socket.send('ping');
			}, KEEPALIVE);
		};
		socket.onmessage = (event) => this.message(event.data);
		socket.onclose = () => {
			this.clearKeepalive();
			if (this.socket === socket) this.socket = null;
			this.attempt += 1;
			this.later(reconnectDelay(this.attempt) + this.deps.random() * 1000);
		};
	}

	message(data: unknown): void {
		if (data === 'pong') {
			this.pongAt = this.deps.now();
			return;
		}
		let message: Rec;
		try {
			message = rec(JSON.parse(String(data)));
		} catch {
			return;
		}
		if (message.t === 'calls-changed') this.deps.dispatch(CALLS_CHANGED);
		else if (message.t === 'ring') this.ring(message);
		else if (message.t === 'ring-stop') {
			const callId = text(message.callId);
			if (!callId) return;
			this.seen.delete(callId);
			this.deps.ringStop?.({ callId, reason: message.reason }).catch(() => undefined);
		}
	}

	private ring(message: Rec): void {
		const callId = text(message.callId);
		const until = typeof message.until === 'number' ? message.until : 0;
		if (!callId || until <= this.deps.now() || this.seen.has(callId)) return;
		this.seen.add(callId);
		const from = text(rec(message.from).name);
		const company = text(message.companyName);
		void this.deps
			.openCallWindow({
				id: callId,
				incoming: true,
				from,
				company,
				mode: text(message.mode) === 'video' ? 'video' : 'audio'
			})
			.catch((error) => console.warn('Call window failed', error));
		this.deps.notify(this.deps.notifyTitle(from), company);
	}
}

export interface ActiveDeps {
	api: Pick<CallsApi, 'list'>;
	enabled: () => boolean;
	/** Whether a window labelled "call" exists; absent outside the shell. */
	callWindowExists?: () => Promise<boolean>;
	/** The recorder's recovery manifests, in name order. */
	manifests?: () => Promise<string[]>;
	openRecoverWindow?: (path: string) => Promise<void>;
}

const LIVE_REFRESH = 30_000;
const WINDOW_CHECK = 3_000;

/** Newest first, by start (creation when it has not started). */
export function liveCalls(calls: readonly CallRecord[]): CallRecord[] {
	const when = (c: CallRecord) => c.startedAt ?? c.createdAt;
	return calls.filter((c) => c.status === 'live').sort((a, b) => when(b) - when(a));
}

/** The first manifest not offered yet that does not belong to a live call. */
export function recoveryPick(
	manifests: readonly string[],
	offered: ReadonlySet<string>,
	live: readonly CallRecord[]
): string | null {
	return (
		manifests.find(
			(path) => !offered.has(path) && !live.some((c) => path.startsWith(`calls/${c.id}-`))
		) ?? null
	);
}

export class ActiveCalls {
	live = $state<CallRecord[]>([]);
	windowOpen = $state(false);
	readonly offered = new Set<string>();

	constructor(private readonly deps: () => ActiveDeps) {}

	of(company: string): CallRecord | null {
		return this.live.find((c) => c.company === company) ?? null;
	}

	watch(): () => void {
		const refresh = () => void this.refresh();
		void this.refresh();
		const every = setInterval(refresh, LIVE_REFRESH);
		const check = setInterval(() => void this.checkWindow(), WINDOW_CHECK);
		globalThis.addEventListener?.('focus', refresh);
		globalThis.addEventListener?.(CALLS_CHANGED, refresh);
		return () => {
			clearInterval(every);
			clearInterval(check);
			globalThis.removeEventListener?.('focus', refresh);
			globalThis.removeEventListener?.(CALLS_CHANGED, refresh);
		};
	}

	async refresh(): Promise<void> {
		const deps = this.deps();
		if (deps.enabled()) {
			try {
				this.live = liveCalls(await deps.api.list());
			} catch {
				// The previous list stays.
			}
		} else this.live = [];
		await this.checkWindow();
	}

	async checkWindow(): Promise<void> {
		const deps = this.deps();
		if (!deps.callWindowExists) return;
		let exists: boolean;
		try {
			exists = await deps.callWindowExists();
		} catch {
			return;
		}
		const closed = this.windowOpen && !exists;
		this.windowOpen = exists;
		// The refresh checks the window again, and offers a recovery then.
		if (closed) await this.refresh();
		else if (!exists) await this.offerRecovery();
	}

	private async offerRecovery(): Promise<void> {
		const deps = this.deps();
		if (!deps.manifests || !deps.openRecoverWindow) return;
		let manifests: string[];
		try {
			manifests = await deps.manifests();
		} catch {
			return;
		}
		const path = recoveryPick(manifests, this.offered, this.live);
		if (!path) return;
		this.offered.add(path);
		await deps.openRecoverWindow(path).catch(() => undefined);
	}
}

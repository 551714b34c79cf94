// Waiting for an account sign-in that happens in the system browser: the view
// is asked every 3 s until it shows a newer connection, at most 10 minutes.
// One poller belongs to one activation: it stops when the screen closes or
// moves to another activation, and an answer that arrives after that is
// dropped, so a view of one activation never fills the screen of another.
import type { ToolsView } from './types';

export const POLL_MS = 3_000;
export const WAIT_LIMIT_MS = 600_000;

export interface AccountPollerDeps {
	view: () => Promise<ToolsView>;
	connect: () => Promise<{ url: string }>;
	openUrl: (url: string) => Promise<void>;
	/** A newer connection was seen: the screen takes this view as its own. */
	connected: (view: ToolsView) => void;
	timedOut: () => void;
	failed: (error: unknown) => void;
	now?: () => number;
}

export class AccountPoller {
	waiting = $state(false);
	#timer: ReturnType<typeof setInterval> | null = null;
	#round = 0;
	#closed = false;
	readonly #now: () => number;

	constructor(private readonly deps: AccountPollerDeps) {
		this.#now = deps.now ?? (() => Date.now());
	}

	/** The connect flow; `since` is the current connection's "at" (0 when none). */
	async connect(since: number): Promise<void> {
		this.stop();
		const round = this.#round;
		let url: string;
		try {
			url = (await this.deps.connect()).url;
			await this.deps.openUrl(url);
		} catch (error) {
			if (round === this.#round) this.deps.failed(error);
			return;
		}
		if (round !== this.#round || this.#closed) return;
		const started = this.#now();
		this.waiting = true;
		this.#timer = setInterval(async () => {
			let view: ToolsView | null = null;
			try {
				view = await this.deps.view();
			} catch {
				// A failed request is no news; the next tick asks again.
			}
			if (round !== this.#round) return;
			const at = view?.connection?.at ?? 0;
			if (view?.connection?.connected && at > since) {
				this.stop();
				this.deps.connected(view);
			} else if (this.#now() - started > WAIT_LIMIT_MS) {
				this.stop();
				this.deps.timedOut();
			}
		}, POLL_MS);
	}

	stop(): void {
		this.#round += 1;
		if (this.#timer !== null) clearInterval(this.#timer);
		this.#timer = null;
		this.waiting = false;
	}

	/** The screen closed or moved to another activation: nothing more happens. */
	close(): void {
		this.#closed = true;
		this.stop();
	}
}

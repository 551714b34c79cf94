// Whether the user's own Claude Code is installed and signed in on this
// computer. One store per window: any number of cards and focus events cause at
// most one `claude_status` call at a time.
import { claudeClient, type ClaudeClient } from './client';
import type { ClaudeStatus } from './types';

export type ClaudeMissing = 'unknown' | 'install' | 'login' | null;

export class ClaudeCheckStore {
	status: ClaudeStatus | null = $state(null);
	checking = $state(false);
	/** True once the window's focus listener is installed. */
	listening = false;
	readonly ready = $derived(this.status?.installed === true && this.status.loggedIn === true);
	readonly missing: ClaudeMissing = $derived(
		this.status === null
			? 'unknown'
			: !this.status.installed
				? 'install'
				: this.status.loggedIn !== true
					? 'login'
					: null
	);

	readonly #client: Pick<ClaudeClient, 'status'>;
	readonly #window: Pick<EventTarget, 'addEventListener'> | undefined;

	constructor(
		client: Pick<ClaudeClient, 'status'> = claudeClient,
		target: Pick<EventTarget, 'addEventListener'> | undefined = globalThis.window
	) {
		this.#client = client;
		this.#window = target;
	}

	/** Asks for the status once; a failed call counts as "not installed". */
	async check(): Promise<void> {
		if (this.checking) return;
		this.checking = true;
		try {
			this.status = await this.#client.status();
		} catch (error) {
			console.error('Claude Code status could not be read', error);
			this.status = { installed: false };
		} finally {
			this.checking = false;
		}
	}

	/** Every component that shows the check calls this when it is created. */
	use(): this {
		if (this.status === null && !this.checking) void this.check();
		if (!this.listening && this.#window) {
			this.listening = true;
			// Coming back from the terminal after installing or signing in is noticed without a click.
			this.#window.addEventListener('focus', () => {
				if (!this.ready) void this.check();
			});
		}
		return this;
	}
}

export const claudeCheckStore = new ClaudeCheckStore();

// Keeps a server-backed list fresh: at once, every 300,000 ms, and when the
// window gets focus or the document becomes visible (those two at most once
// per 5,000 ms, and never while the document is hidden). Every load gets a
// generation and an AbortSignal; a newer load, `reset()` or `stop()` cancels
// the older one and its late answer is dropped, so a list never shows the
// previous company's or selection's data.
//
// In a screen:
//
//   const refresher = new Refresher({
//     what: 'requests',                                 // English, for the console
//     load: (signal) => requestsApi.list(company, { signal }),
//     apply: (list) => (rows = list)
//   });
//   // Starts on mount; a new company stops the old loop (its answer is
//   // dropped) and starts again with a load at once; unmount stops it.
//   $effect(() => {
//     void company;
//     return refresher.start();
//   });
//   refresher.refresh();                                // after the user's own change
//   refresher.reset();                                  // selection changed, loop kept
//
// `refresher.loading` is true while a load runs; `refresher.failed` holds the
// last load's failure until one succeeds (for an error panel before anything
// arrived). A failed load goes to `refreshFailed` (console line, lost session
// handled) unless `onError` is given; a lost session always goes there. Options for the lists with other rules:
// `hiddenTicks: 'skip'` leaves out timer loads while the document is hidden,
// `onVisible: false` refreshes on focus only, `throttleMs: 0` on every focus.
import { untrack } from 'svelte';
import { failureKind, refreshFailed } from './failure';

export type RefreshCause = 'start' | 'timer' | 'focus' | 'visible' | 'manual';

export interface RefresherOptions<T> {
	what: string;
	load: (signal: AbortSignal) => Promise<T>;
	apply: (value: T) => void;
	onError?: (error: unknown, cause: RefreshCause) => void;
	everyMs?: number;
	throttleMs?: number;
	onFocus?: boolean;
	onVisible?: boolean;
	hiddenTicks?: 'run' | 'skip';
}

const hidden = (): boolean => globalThis.document?.visibilityState === 'hidden';

export class Refresher<T> {
	loading = $state(false);
	failed: unknown = $state.raw(null);

	private generation = 0;
	private controller: AbortController | null = null;
	private lastTriggered = -Infinity;
	private teardown: (() => void) | null = null;
	private readonly options: Required<Omit<RefresherOptions<T>, 'onError'>> &
		Pick<RefresherOptions<T>, 'onError'>;

	constructor(options: RefresherOptions<T>) {
		this.options = {
			everyMs: 300_000,
			throttleMs: 5_000,
			onFocus: true,
			onVisible: true,
			hiddenTicks: 'run',
			...options
		};
	}

	/** Loads now and keeps loading on the timer and on focus; answers the stop function. */
	start(): () => void {
		this.stop();
		const { everyMs, onFocus, onVisible, hiddenTicks } = this.options;
		const timer = setInterval(() => {
			if (hiddenTicks === 'skip' && hidden()) return;
			void this.run('timer');
		}, everyMs);
		const focus = () => this.triggered('focus');
		const visible = () => this.triggered('visible');
		if (onFocus) globalThis.window?.addEventListener('focus', focus);
		if (onVisible) globalThis.document?.addEventListener('visibilitychange', visible);
		this.teardown = () => {
			clearInterval(timer);
			globalThis.window?.removeEventListener('focus', focus);
			globalThis.document?.removeEventListener('visibilitychange', visible);
		};
		// Only what the caller's effect reads restarts it, not what `load` reads.
		untrack(() => void this.run('start'));
		return () => this.stop();
	}

	/** Stops the timer and listeners and cancels a load in flight. */
	stop(): void {
		this.teardown?.();
		this.teardown = null;
		this.cancel();
	}

	/** Loads now, whatever the throttle (after the user's own change). */
	refresh(): Promise<void> {
		return this.run('manual');
	}

	/** The selection changed: drop what is in flight and load again at once. */
	reset(): Promise<void> {
		this.failed = null;
		return this.run('manual');
	}

	private triggered(cause: 'focus' | 'visible'): void {
		if (hidden()) return;
		const now = Date.now();
		if (now - this.lastTriggered < this.options.throttleMs) return;
		this.lastTriggered = now;
		void this.run(cause);
	}

	private cancel(): void {
		this.generation++;
		this.controller?.abort();
		this.controller = null;
		this.loading = false;
	}

	private async run(cause: RefreshCause): Promise<void> {
		this.cancel();
		const generation = this.generation;
		const controller = new AbortController();
		this.controller = controller;
		this.loading = true;
		try {
			const value = await this.options.load(controller.signal);
			if (generation !== this.generation) return;
			this.failed = null;
			this.options.apply(value);
		} catch (error) {
			if (generation !== this.generation) return;
			this.failed = error;
			// A lost session is the page's business, whatever the screen shows.
			if (this.options.onError && failureKind(error) !== 'session')
				this.options.onError(error, cause);
			else refreshFailed(this.options.what, error);
		} finally {
			if (generation === this.generation) {
				this.loading = false;
				this.controller = null;
			}
		}
	}
}

// The Today recap of the whole page: refreshed while the console is open
// (`watch`), ticked from the Today screen, counted in the sidebar, and notified
// once per morning and evening push, also across restarts (the marker lives in
// local storage).
import {
	NOTIFIED_KEY,
	openEntries,
	readMarker,
	recapNotice,
	toRecap,
	type Recap,
	type RecapTexts
} from './recap';

export interface TodayDeps {
	api: { today: () => Promise<unknown>; todayDone: (key: string) => Promise<void> };
	storage: () => Pick<Storage, 'getItem' | 'setItem'> | undefined;
	notify: (title: string, body: string) => void;
	texts: () => RecapTexts;
	log?: (line: string, error: unknown) => void;
	now?: () => number;
}

/** What `watch` listens to; the page's own by default. */
export interface WatchEnv {
	hidden: () => boolean;
	/** Calls back on window focus and on every visibility change; answers the remover. */
	listen: (check: () => void) => () => void;
	every: (ms: number, run: () => void) => () => void;
	now: () => number;
}

export const pageWatchEnv = (): WatchEnv => ({
	hidden: () => document.visibilityState === 'hidden',
	listen: (check) => {
		window.addEventListener('focus', check);
		document.addEventListener('visibilitychange', check);
		return () => {
			window.removeEventListener('focus', check);
			document.removeEventListener('visibilitychange', check);
		};
	},
	every: (ms, run) => {
		const id = setInterval(run, ms);
		return () => clearInterval(id);
	},
	now: () => Date.now()
});

export const REFRESH_EVERY_MS = 300_000;
export const CHECK_THROTTLE_MS = 5_000;

export class TodayStore {
	data: Recap | null = $state.raw(null);
	failed = $state(false);
	private generation = 0;

	constructor(private readonly deps: TodayDeps) {}

	/** Entries still to do: the sidebar's count. */
	get openCount(): number {
		return openEntries(this.data).length;
	}

	async refresh(): Promise<void> {
		const generation = ++this.generation;
		try {
			const recap = toRecap(await this.deps.api.today());
			// A slower, older answer never replaces a newer one.
			if (generation !== this.generation) return;
			this.data = recap;
			this.failed = false;
			this.notifyStep(recap);
		} catch (error) {
			if (generation !== this.generation) return;
			if (!this.data) this.failed = true;
			(this.deps.log ?? ((line, e) => console.warn(line, e)))('Daily recap lookup failed', error);
		}
	}

	async markDone(key: string): Promise<void> {
		this.setDone(key, true);
		try {
			await this.deps.api.todayDone(key);
		} catch (error) {
			this.setDone(key, false);
			throw error;
		}
	}

	/** Refreshes now, on focus and visibility (at most once per 5 s, not while hidden) and every 5 min. */
	watch(env: WatchEnv = pageWatchEnv()): () => void {
		let last = -Infinity;
		const check = () => {
			if (env.hidden()) return;
			const now = env.now();
			if (now - last < CHECK_THROTTLE_MS) return;
			last = now;
			void this.refresh();
		};
		check();
		const unlisten = env.listen(check);
		const stopTimer = env.every(REFRESH_EVERY_MS, () => void this.refresh());
		return () => {
			unlisten();
			stopTimer();
		};
	}

	private setDone(key: string, done: boolean): void {
		const data = this.data;
		if (!data) return;
		this.data = { ...data, items: data.items.map((i) => (i.key === key ? { ...i, done } : i)) };
	}

	private notifyStep(recap: Recap): void {
		let storage: Pick<Storage, 'getItem' | 'setItem'> | undefined;
		let last = 0;
		try {
			storage = this.deps.storage();
			last = readMarker(storage?.getItem(NOTIFIED_KEY));
		} catch {
			last = 0;
		}
		const nowS = Math.floor((this.deps.now ?? Date.now)() / 1000);
		const notice = recapNotice(recap, nowS, last, this.deps.texts());
		if (!notice) return;
		try {
			storage?.setItem(NOTIFIED_KEY, String(notice.pushed));
		} catch {
			// Without storage the recap may be notified again on a later refresh.
		}
		this.deps.notify(notice.title, notice.body);
	}
}

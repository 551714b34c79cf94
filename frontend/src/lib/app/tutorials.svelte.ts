// The page's tutorial videos: where they live and which ones the user has seen
// come from the API; each module's "latest.json" is fetched by the webview from
// that address, in the current language and then in Italian.
import type { RequestInitLike } from '$lib/api/request';
import { jsonBody, seg } from '$lib/api/request';

export interface TutorialVideo {
	title: string;
	duration: number;
	mp4: string;
	poster: string;
	av1?: string;
	vtt?: string;
	chapters?: string;
	/** The folder's address, added here. */
	dir: string;
}

export interface TutorialDeps {
	apiRequest: (path: string, init?: RequestInitLike) => Promise<Response>;
	fetchFile: (url: string) => Promise<Response>;
	language: () => string;
	now?: () => number;
}

const RETRY_AFTER_MS = 30_000;

const text = (v: unknown): string | undefined => (typeof v === 'string' && v ? v : undefined);

/** A "latest.json" record as a video, or null when it lacks its video or poster. */
export function toVideo(raw: unknown, dir: string): TutorialVideo | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as Record<string, unknown>;
	const mp4 = text(r.mp4);
	const poster = text(r.poster);
	if (!mp4 || !poster) return null;
	const video: TutorialVideo = {
		title: text(r.title) ?? '',
		duration: typeof r.duration === 'number' && Number.isFinite(r.duration) ? r.duration : 0,
		mp4,
		poster,
		dir
	};
	for (const key of ['av1', 'vtt', 'chapters'] as const) {
		const value = text(r[key]);
		if (value) video[key] = value;
	}
	return video;
}

export const folderOf = (base: string, module: string, language: string): string =>
	`${base.replace(/\/+$/, '')}/${encodeURIComponent(module)}/${encodeURIComponent(language)}`;

/** "m:ss" of a number of seconds, rounded. */
export function clock(seconds: number): string {
	const s = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
	return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export class Tutorials {
	base: string | null = $state(null);
	seen: Record<string, string> = $state({});
	playing: string | null = $state(null);
	current: string | null = $state(null);

	private videos: Record<string, TutorialVideo | null> = $state({});
	private requested = new Set<string>();
	private inFlight: Promise<boolean> | null = null;
	private loaded = false;
	private failedAt: number | null = null;

	constructor(private readonly deps: TutorialDeps) {}

	private now(): number {
		return this.deps.now ? this.deps.now() : Date.now();
	}

	load(): Promise<boolean> {
		if (this.loaded) return Promise.resolve(true);
		if (this.inFlight) return this.inFlight;
		if (this.failedAt !== null && this.now() - this.failedAt < RETRY_AFTER_MS)
			return Promise.resolve(false);
		this.inFlight = (async () => {
			try {
				const body = (await (await this.deps.apiRequest('/tutorials')).json()) as {
					base?: unknown;
					seen?: unknown;
				};
				this.base = typeof body?.base === 'string' ? body.base : '';
				const seen: Record<string, string> = {};
				if (body?.seen && typeof body.seen === 'object' && !Array.isArray(body.seen)) {
					for (const [module, state] of Object.entries(body.seen))
						if (typeof state === 'string') seen[module] = state;
				}
				this.seen = seen;
				this.failedAt = null;
				this.loaded = true;
				return true;
			} catch (error) {
				console.warn('Tutorials lookup failed', error);
				this.failedAt = this.now();
				return false;
			} finally {
				this.inFlight = null;
			}
		})();
		return this.inFlight;
	}

	/** The module's video in the current language, null until found or when there is none. */
	of(module: string): TutorialVideo | null {
		const key = `${module}:${this.deps.language()}`;
		if (!this.requested.has(key)) {
			this.requested.add(key);
			void this.lookUp(module, key, this.deps.language());
		}
		return this.videos[key] ?? null;
	}

	private async lookUp(module: string, key: string, language: string): Promise<void> {
		if (!(await this.load())) {
			this.requested.delete(key);
			return;
		}
		if (!this.base) return;
		for (const lang of [...new Set([language, 'it'])]) {
			const dir = folderOf(this.base, module, lang);
			try {
				const response = await this.deps.fetchFile(`${dir}/latest.json`);
				if (!response.ok) continue;
				const video = toVideo(await response.json(), dir);
				if (video) {
					this.videos[key] = video;
					return;
				}
			} catch {
				// This language's description is missing or unreadable: try the next one.
			}
		}
		this.videos[key] = null;
	}

	isNew(module: string): boolean {
		return !(module in this.seen);
	}

	mark(module: string, state: string): void {
		if (this.seen[module] === 'watched') return;
		this.seen[module] = state;
		this.deps
			.apiRequest(`/tutorials/${seg(module)}`, { method: 'PUT', ...jsonBody({ state }) })
			.catch((error) => console.warn('Tutorial state not saved', error));
	}

	play(module: string): void {
		this.playing = module;
	}
}

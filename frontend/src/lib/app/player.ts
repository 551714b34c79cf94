// The tutorial player's rules: chapters, seeking limits, the watched counter,
// stored preferences and what each key does.

export interface Chapter {
	t: number;
	title: string;
}

/** "hh:mm:ss.fff" or "mm:ss.fff" as seconds; NaN for anything else. */
export function parseTime(text: string): number {
	const parts = text.trim().split(':');
	if (parts.length < 2 || parts.length > 3 || parts.some((p) => !/^\d+(\.\d+)?$/.test(p)))
		return NaN;
	return parts.reduce((sum, p) => sum * 60 + Number(p), 0);
}

/** Chapters from a WebVTT-like file: blocks without a cue line, a usable start or a title are dropped. */
export function parseChapters(text: string): Chapter[] {
	const chapters: Chapter[] = [];
	for (const block of text.split(/\r?\n\s*\r?\n/)) {
		const lines = block.split(/\r?\n/);
		const cue = lines.findIndex((l) => l.includes('-->'));
		if (cue < 0) continue;
		const t = parseTime(lines[cue]!.split('-->')[0]!);
		const title = lines
			.slice(cue + 1)
			.join(' ')
			.trim();
		if (!Number.isFinite(t) || !title) continue;
		chapters.push({ t, title });
	}
	return chapters.sort((a, b) => a.t - b.t);
}

/** The last chapter starting at most 0.05 s after the time. */
export function chapterAt(chapters: readonly Chapter[], time: number): Chapter | null {
	let found: Chapter | null = null;
	for (const c of chapters) if (c.t <= time + 0.05) found = c;
	return found;
}

/** A seek target between 0 and the duration less 0.1 s (when the duration is known). */
export function clampSeek(time: number, duration: number): number {
	const upper = Number.isFinite(duration) && duration > 0 ? Math.max(0, duration - 0.1) : Infinity;
	return Math.min(Math.max(0, Number.isFinite(time) ? time : 0), upper);
}

/** Page Down: the first chapter more than 0.5 s ahead. */
export const nextChapter = (chapters: readonly Chapter[], time: number): Chapter | null =>
	chapters.find((c) => c.t > time + 0.5) ?? null;

/** Page Up: the last chapter more than 1.5 s back, else the first. */
export function previousChapter(chapters: readonly Chapter[], time: number): Chapter | null {
	let found: Chapter | null = null;
	for (const c of chapters) if (c.t < time - 1.5) found = c;
	return found ?? chapters[0] ?? null;
}

/**
 * Counts the seconds actually played: an advance counts while playing when it
 * is above 0 and below 1.5 times the rate; the update after a seek is skipped.
 */
export class WatchedCounter {
	seconds = 0;
	// A new video starts at 0: its first update counts from there.
	private last = 0;
	private skipNext = false;

	seeked(): void {
		this.skipNext = true;
	}

	/** Answers true the first time the counter reaches 90 % of the duration. */
	update(
		time: number,
		playing: boolean,
		rate: number,
		duration: number,
		alreadyReported: boolean
	): boolean {
		const previous = this.last;
		this.last = time;
		if (this.skipNext) {
			this.skipNext = false;
			return false;
		}
		if (!playing) return false;
		const advance = time - previous;
		if (advance > 0 && advance < 1.5 * rate) this.seconds += advance;
		return (
			!alreadyReported &&
			Number.isFinite(duration) &&
			duration > 0 &&
			this.seconds >= 0.9 * duration
		);
	}
}

export interface VolumePrefs {
	volume: number | null;
	muted: boolean;
}

export function readVolume(text: string | null): VolumePrefs {
	try {
		const value = JSON.parse(text ?? 'null') as { v?: unknown; m?: unknown } | null;
		const v = value?.v;
		return {
			volume: typeof v === 'number' && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : null,
			muted: value?.m === true
		};
	} catch {
		return { volume: null, muted: false };
	}
}

/** Volume changes round to hundredths within 0 to 1. */
export const roundVolume = (v: number): number =>
	Math.round(Math.min(1, Math.max(0, v)) * 100) / 100;

export type PlayerAction =
	| { kind: 'toggle' }
	| { kind: 'seekBy'; by: number }
	| { kind: 'seekTo'; to: 'start' | 'end' }
	| { kind: 'volumeBy'; by: number }
	| { kind: 'volumeTo'; to: number }
	| { kind: 'chapter'; direction: 'next' | 'previous' }
	| { kind: 'fullscreen' }
	| { kind: 'mute' }
	| { kind: 'captions' };

/**
 * What a key does on the player, by where the focus is; null leaves the key
 * to the page (modifiers held, or Space on another button).
 */
export function keyAction(
	e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>,
	focus: 'volume' | 'seek' | 'playButton' | 'otherButton' | 'other',
	hasCaptions: boolean
): PlayerAction | null {
	if (e.ctrlKey || e.metaKey || e.altKey) return null;
	const key = e.key;
	if (key === ' ' || key === 'Spacebar') return focus === 'otherButton' ? null : { kind: 'toggle' };
	if (key === 'k' || key === 'K') return { kind: 'toggle' };
	if (focus === 'volume') {
		if (key === 'ArrowLeft') return { kind: 'volumeBy', by: -0.1 };
		if (key === 'ArrowRight') return { kind: 'volumeBy', by: 0.1 };
		if (key === 'Home') return { kind: 'volumeTo', to: 0 };
		if (key === 'End') return { kind: 'volumeTo', to: 1 };
	}
	if (key === 'ArrowLeft') return { kind: 'seekBy', by: -5 };
	if (key === 'ArrowRight') return { kind: 'seekBy', by: 5 };
	if (key === 'ArrowUp') return { kind: 'volumeBy', by: 0.1 };
	if (key === 'ArrowDown') return { kind: 'volumeBy', by: -0.1 };
	if (focus === 'seek' && key === 'Home') return { kind: 'seekTo', to: 'start' };
	if (focus === 'seek' && key === 'End') return { kind: 'seekTo', to: 'end' };
	if (key === 'PageDown') return { kind: 'chapter', direction: 'next' };
	if (key === 'PageUp') return { kind: 'chapter', direction: 'previous' };
	if (key === 'f' || key === 'F') return { kind: 'fullscreen' };
	if (key === 'm' || key === 'M') return { kind: 'mute' };
	if ((key === 'c' || key === 'C') && hasCaptions) return { kind: 'captions' };
	return null;
}

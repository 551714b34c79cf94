// What the run progress card lists while Claude works.
import type { ClaudeEvent } from '$lib/claude';

export type LiveEvent = Extract<ClaudeEvent, { kind: 'tool' } | { kind: 'text' }>;

/** The last ten tool and text events. */
export const liveEvents = (events: readonly ClaudeEvent[]): LiveEvent[] =>
	events.filter((e): e is LiveEvent => e.kind === 'tool' || e.kind === 'text').slice(-10);

/** A text event's text, cut to 199 characters and "…" when it is longer than 200. */
export const shortText = (text: string): string =>
	text.length > 200 ? `${text.slice(0, 199)}…` : text;

/** An address shown on a button: without the scheme, at most 48 characters. */
export function shortUrl(url: string): string {
	const bare = url.replace(/^https?:\/\//u, '').replace(/\/$/u, '');
	return bare.length > 48 ? `${bare.slice(0, 47)}…` : bare;
}

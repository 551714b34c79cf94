// Timeline events: coming ones (today included) earliest first, then past ones latest first.
import type { BlockItem } from './types';

export interface TimelineEvent {
	item: BlockItem;
	date: string;
	title: string;
	description: string;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export const readEvent = (item: BlockItem): TimelineEvent => ({
	item,
	date: str(item.data.date),
	title: str(item.data.title),
	description: str(item.data.description)
});

export function splitTimeline(
	items: readonly BlockItem[],
	today: string
): { coming: TimelineEvent[]; past: TimelineEvent[] } {
	const events = items.map(readEvent);
	const byDate = (a: TimelineEvent, b: TimelineEvent) =>
		a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
	return {
		coming: events.filter((e) => e.date >= today).sort(byDate),
		past: events.filter((e) => e.date < today).sort((a, b) => byDate(b, a))
	};
}

/** An event can be saved with a date and a title that is not blank. */
export const eventComplete = (date: string, title: string): boolean =>
	date !== '' && title.trim() !== '';

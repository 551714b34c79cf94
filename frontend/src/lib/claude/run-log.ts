// What a run log shows of a run's events.
import { grewFrom } from './run-events.svelte';
import type { ClaudeEvent } from './types';

export type ShownEvent = Exclude<ClaudeEvent, { kind: 'start' }>;

/** The session to resume: the given one, else the first a start event carries. */
export function logSession(events: readonly ClaudeEvent[], session?: string | null): string | null {
	if (session) return session;
	for (const event of events) if (event.kind === 'start' && event.sessionId) return event.sessionId;
	return null;
}

export const shownEvents = (events: readonly ClaudeEvent[]): ShownEvent[] =>
	events.filter((event): event is ShownEvent => event.kind !== 'start');

/**
 * `shownEvents` for a log fed by a FrameList, published a frame at a time:
 * each call filters only what came since the call before. Any other list
 * (another run, one the FrameList did not grow) is filtered whole.
 */
export function shownEventsAsTheyGrow(): (events: readonly ClaudeEvent[]) => ShownEvent[] {
	let seen: readonly ClaudeEvent[] = [];
	let shown: ShownEvent[] = [];
	return (events) => {
		const count = seen.length;
		if (events !== seen && !grewFrom(events, seen)) shown = shownEvents(events);
		else if (events.length > count) shown = shown.concat(shownEvents(events.slice(count)));
		seen = events;
		return shown;
	};
}

/** The cost as the log prints it: dollars with exactly three decimals. */
export const costText = (costUsd: number): string => `$${costUsd.toFixed(3)}`;

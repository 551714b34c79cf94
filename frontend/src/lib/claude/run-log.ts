// What a run log shows of a run's events.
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

/** The cost as the log prints it: dollars with exactly three decimals. */
export const costText = (costUsd: number): string => `$${costUsd.toFixed(3)}`;

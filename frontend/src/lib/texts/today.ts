// "Today" for the dates of blocks is the calendar date in Rome, wherever the
// computer is: the team and its clients plan against the Italian calendar.

const ROME = new Intl.DateTimeFormat('en-CA', {
	timeZone: 'Europe/Rome',
	year: 'numeric',
	month: '2-digit',
	day: '2-digit'
});

/** The date in Rome at `now` (default the current time), written year-month-day. */
export function romeToday(now: Date = new Date()): string {
	const parts = Object.fromEntries(ROME.formatToParts(now).map((p) => [p.type, p.value]));
	return `${parts.year}-${parts.month}-${parts.day}`;
}

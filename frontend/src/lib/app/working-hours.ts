// How long a request has waited, counted in working hours: every hour of a
// weekday in Rome counts, Saturdays and Sundays do not, and the walk stops two
// weeks after the start.

const HOUR_MS = 3_600_000;
const LIMIT_HOURS = 336;
/** Working hours after which a waiting request is overdue. */
export const OVERDUE_HOURS = 24;

const romeWeekday = new Intl.DateTimeFormat('en-US', { timeZone: 'Europe/Rome', weekday: 'short' });
// Rome's offset from UTC is a whole number of hours, so the weekday is the same
// throughout one UTC hour: one lookup per hour serves every start.
const weekendByHour = new Map<number, boolean>();

function isWeekend(ms: number): boolean {
	const hour = Math.floor(ms / HOUR_MS);
	let weekend = weekendByHour.get(hour);
	if (weekend === undefined) {
		const day = romeWeekday.format(new Date(hour * HOUR_MS));
		weekend = day === 'Sat' || day === 'Sun';
		if (weekendByHour.size > 50_000) weekendByHour.clear();
		weekendByHour.set(hour, weekend);
	}
	return weekend;
}

/** Working hours between a start (seconds since 1970) and now (milliseconds). */
export function workingHoursSince(startSeconds: number, nowMs: number = Date.now()): number {
	const start = startSeconds * 1000;
	if (!Number.isFinite(start) || !(nowMs > start)) return 0;
	const end = Math.min(nowMs, start + LIMIT_HOURS * HOUR_MS);
	let hours = 0;
	for (let step = start; step < end; step += HOUR_MS) {
		if (!isWeekend(step)) hours += (Math.min(step + HOUR_MS, end) - step) / HOUR_MS;
	}
	return hours;
}

export const isOverdue = (
	startSeconds: number | null | undefined,
	nowMs: number = Date.now()
): boolean =>
	typeof startSeconds === 'number' && workingHoursSince(startSeconds, nowMs) >= OVERDUE_HOURS;

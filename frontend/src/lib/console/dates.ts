// Calendar dates ("YYYY-MM-DD") as the console compares them: today is the date
// in Rome, whatever the computer's zone, and dates never become UTC moments.
import { romeToday as romeDate } from '$lib/texts/today';

/** Today's date in Rome. */
export const romeToday = (now: number = Date.now()): string => romeDate(new Date(now));

export const isDay = (text: unknown): text is string =>
	typeof text === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(text) && !Number.isNaN(Date.parse(text));

/** The date n days after a calendar date (day arithmetic on the date itself). */
export function addDays(day: string, n: number): string {
	const d = new Date(`${day}T00:00:00Z`);
	d.setUTCDate(d.getUTCDate() + n);
	return d.toISOString().slice(0, 10);
}

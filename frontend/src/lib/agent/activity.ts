// The overview's activity: 35 calendar days ending today (UTC), the period's
// sums and the comparison with the period before.
import { isRec, type Rec } from './types';

export const METRICS = ['conversations', 'handoffs', 'bookings', 'cost_micro_usd'] as const;
export type Metric = (typeof METRICS)[number];
export type Period = 7 | 14 | 35;
const COUNTERS = [...METRICS, 'meta_paid_messages'] as const;
export type Day = { day: string } & Record<(typeof COUNTERS)[number], number>;

const dayText = (d: Date): string => d.toISOString().slice(0, 10);
const count = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : 0;

/** The last 35 days oldest first; days missing from `activity` (or not parsing) count 0. */
export function lastDays(activity: unknown, today: Date): Day[] {
	const byDay = new Map<string, Rec>();
	for (const entry of Array.isArray(activity) ? activity : []) {
		if (isRec(entry) && typeof entry.day === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(entry.day))
			byDay.set(entry.day, entry);
	}
	const end = Date.UTC(today.getUTCFullYear(), today.getUTCMonth(), today.getUTCDate());
	return Array.from({ length: 35 }, (_, i) => {
		const day = dayText(new Date(end - (34 - i) * 86_400_000));
		const found = byDay.get(day) ?? {};
		const out = { day } as Day;
		for (const c of COUNTERS) out[c] = count(found[c]);
		return out;
	});
}

export interface MetricSummary {
	now: number;
	before: number | null;
	delta: number | null;
	quiet: boolean;
	series: number[];
}

export function summarise(days: Day[], period: Period, metric: Metric): MetricSummary {
	const sum = (list: Day[]) => list.reduce((s, d) => s + d[metric], 0);
	const current = days.slice(-period);
	const now = sum(current);
	const before = days.length >= 2 * period ? sum(days.slice(-2 * period, -period)) : null;
	return {
		now,
		before,
		delta: before === null ? null : now - before,
		quiet: now === 0 && (before === null || before === 0),
		series: current.map((d) => d[metric])
	};
}

export const noActivity = (days: Day[]): boolean => days.every((d) => d.conversations === 0);

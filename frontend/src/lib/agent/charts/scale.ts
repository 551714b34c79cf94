// The arithmetic of the console's small charts, kept apart from drawing.
import { area, curveMonotoneX, line } from 'd3-shape';

/** Top of the bar chart's scale: a round step of the largest value that the ticks divide evenly. */
export function scaleTop(values: number[], ticks = 4): number {
	const m = Math.max(1, ...values.filter((v) => Number.isFinite(v)));
	const b = 10 ** Math.floor(Math.log10(m));
	for (const k of [1, 2, 4, 5, 10]) {
		const top = k * b;
		if (top >= m && Number.isInteger(top / ticks)) return top;
	}
	return Math.ceil(m / ticks) * ticks;
}

/** Grid line values from the top down to 0. */
export const gridValues = (top: number, ticks = 4): number[] =>
	Array.from({ length: ticks + 1 }, (_, i) => (top * (ticks - i)) / ticks);

/** A bar's height in percent: at least 2.5 for a value above 0, 1 for zero. */
export function barHeight(value: number, top: number): number {
	if (!(value > 0)) return 1;
	return Math.max(2.5, (value / top) * 100);
}

/** Indices that carry an x label: first, middle and last (all of them up to two points). */
export function labelIndices(n: number): number[] {
	if (n <= 0) return [];
	if (n <= 2) return Array.from({ length: n }, (_, i) => i);
	return [...new Set([0, Math.floor((n - 1) / 2), n - 1])];
}

export const average = (values: number[]): number =>
	values.length === 0 ? 0 : values.reduce((s, v) => s + v, 0) / values.length;

/** Sparkline points in a 100 × 32 box. */
export function sparkPoints(values: number[]): Array<[number, number]> {
	if (values.length < 2) return [];
	const max = Math.max(1, ...values);
	return values.map((v, i) => [(i * 100) / (values.length - 1), 29 - (v / max) * 26]);
}

/** The sparkline's line and area paths (empty below two values). */
export function sparkPaths(values: number[]): { line: string; area: string } {
	const points = sparkPoints(values);
	if (points.length === 0) return { line: '', area: '' };
	const l = line().curve(curveMonotoneX)(points) ?? '';
	const a =
		area()
			.curve(curveMonotoneX)
			.y0(32)
			.y1((p) => p[1])(points) ?? '';
	return { line: l, area: a };
}

// Quote arithmetic in integer cents, and the number fields of the lines.

/** The largest integer not above x + 0.5, on double-precision numbers. */
export const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

const finite = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : 0;

export interface TotalsLine {
	qty: number;
	price: number;
	discount: number;
	vat: number;
}

export interface VatGroup {
	rate: number;
	base: number;
	tax: number;
}
export interface Totals {
	amounts: number[];
	net: number;
	groups: VatGroup[];
	tax: number;
	total: number;
}

export const lineAmount = (line: TotalsLine): number =>
	roundHalfUp(finite(line.qty) * finite(line.price) * (1 - finite(line.discount) / 100) * 100);

export function quoteTotals(lines: readonly TotalsLine[]): Totals {
	const amounts = lines.map(lineAmount);
	const bases = new Map<number, number>();
	let net = 0;
	lines.forEach((line, i) => {
		const amount = amounts[i] ?? 0;
		net += amount;
		const rate = finite(line.vat);
		bases.set(rate, (bases.get(rate) ?? 0) + amount);
	});
	const groups = [...bases.entries()]
		.sort(([a], [b]) => a - b)
		.map(([rate, base]) => ({ rate, base, tax: roundHalfUp((base * rate) / 100) }));
	const tax = groups.reduce((sum, g) => sum + g.tax, 0);
	return { amounts, net, groups, tax, total: net + tax };
}

export type NumberField = 'qty' | 'price' | 'discount' | 'vat';

/**
 * A typed number as committed: the first "," read as ".", anything that is not
 * a finite number gives 0; discount and VAT clamped to 0 … 100.
 */
export function commitNumber(field: NumberField, typed: string): number {
	const value = Number(typed.trim().replace(',', '.'));
	const n = typed.trim() !== '' && Number.isFinite(value) ? value : 0;
	if (field === 'discount' || field === 'vat') return Math.min(100, Math.max(0, n));
	return n;
}

// The companies overview's figures, search and "ending soon".
import type { Activation, Company } from './records';
import { isLive } from './records';
import { addDays, isDay, romeToday } from './dates';
import { moduleName } from './module-names';

export const ENDING_WINDOW_DAYS = 30;

/**
 * The activation of a company that ends soonest within the window: live, with an
 * end date from today (in Rome) through today + 30 days, so it keeps counting
 * during its last day.
 */
export function endingSoon(company: Company, now: number = Date.now()): Activation | null {
	const today = romeToday(now);
	const last = addDays(today, ENDING_WINDOW_DAYS);
	let soonest: Activation | null = null;
	for (const a of company.modules) {
		if (!isLive(a) || !isDay(a.endsAt)) continue;
		if (a.endsAt < today || a.endsAt > last) continue;
		if (!soonest || a.endsAt < soonest.endsAt!) soonest = a;
	}
	return soonest;
}

export interface Figures {
	active: number;
	activeCompanies: number;
	trial: number;
	ending: number;
	noContacts: number;
}

export function figures(companies: readonly Company[], now: number = Date.now()): Figures {
	const out: Figures = { active: 0, activeCompanies: 0, trial: 0, ending: 0, noContacts: 0 };
	for (const c of companies) {
		const live = c.modules.filter(isLive).length;
		out.active += live;
		if (live > 0) out.activeCompanies += 1;
		out.trial += c.modules.filter((a) => a.status === 'trial').length;
		if (endingSoon(c, now)) out.ending += 1;
		if (c.contacts.length === 0) out.noContacts += 1;
	}
	return out;
}

export const displayName = (a: Pick<Activation, 'label' | 'module'>): string =>
	a.label || moduleName(a.module);

/** The texts a company is found by, lower-cased once per company. */
export function searchText(company: Company): string {
	return [
		company.name,
		...company.contacts.flatMap((c) => [c.name, c.email]),
		...company.modules.map(displayName)
	]
		.join('\n')
		.toLowerCase();
}

export function matchCompanies(
	companies: readonly Company[],
	query: string,
	index: (c: Company) => string = searchText
): Company[] {
	const q = query.trim().toLowerCase();
	if (!q) return [...companies];
	return companies.filter((c) => index(c).includes(q));
}

/** The companies in rows of `columns` cards, the last row possibly shorter. */
export function cardRows<T>(items: readonly T[], columns: number): T[][] {
	const width = Math.max(1, Math.floor(columns));
	const rows: T[][] = [];
	for (let i = 0; i < items.length; i += width) rows.push(items.slice(i, i + width));
	return rows;
}

// The list's figures: stats computed from quotes when the server sends none,
// the four figure cards, and the bookkeeping after local changes.
import { QUOTE_STATUSES, num, type Quote, type QuoteStats } from './types';

export function emptyStats(): QuoteStats {
	return {
		count: 0,
		byStatus: Object.fromEntries(
			QUOTE_STATUSES.map((s) => [s, { n: 0, cents: 0 }])
		) as QuoteStats['byStatus']
	};
}

/** The same stats the server computes, from a list of quotes. */
export function quoteStats(quotes: readonly Quote[]): QuoteStats {
	const stats = emptyStats();
	for (const quote of quotes) countQuote(stats, quote, 1);
	return stats;
}

/** Counts a quote in (+1) or out (−1) of the stats, in place. */
export function countQuote(stats: QuoteStats, quote: Quote, d: 1 | -1): void {
	stats.count += d;
	const figures = stats.byStatus[quote.status];
	if (!figures) return;
	figures.n += d;
	figures.cents += d * num(quote.totalCents);
}

export interface Figures {
	all: number;
	drafts: number;
	accepted: { cents: number; n: number };
	pending: { cents: number; n: number };
	/** Percent of accepted among the answered, rounded; null with no answer yet. */
	rate: number | null;
}

export function figuresOf(stats: QuoteStats): Figures {
	const { draft, sent, accepted, rejected } = stats.byStatus;
	const answered = accepted.n + rejected.n;
	return {
		all: stats.count,
		drafts: draft.n,
		accepted: { cents: accepted.cents, n: accepted.n },
		pending: { cents: sent.cents, n: sent.n },
		rate: answered !== 0 ? Math.round((accepted.n / answered) * 100) : null
	};
}

/** "P-7/2025": the settings' prefix, the number, "/", the year. */
export const quoteNumber = (prefix: string, quote: Pick<Quote, 'number' | 'year'>): string =>
	`${prefix}${quote.number}/${quote.year}`;

/** The name a quote's PDF is saved under. */
export const pdfFileName = (prefix: string, quote: Pick<Quote, 'number' | 'year'>): string =>
	`preventivo-${prefix}${quote.number}-${quote.year}.pdf`;

/** Company, else contact name, else null (the list shows "—"). */
export const customerLabel = (quote: Quote): string | null =>
	quote.customer.company.trim() || quote.customer.name.trim() || null;

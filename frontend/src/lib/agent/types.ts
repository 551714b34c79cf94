// The agent view as the server sends it. Every member may be missing or of
// the wrong type: screens read it through the helpers below, which fall back
// to "nothing" instead of throwing, so one bad member never breaks a tab.
export type Rec = Record<string, unknown>;

export interface AgentView {
	role?: unknown;
	me?: unknown;
	number?: unknown;
	status?: unknown;
	activity?: unknown;
	handoffs?: unknown;
	bookings?: unknown;
	requests?: unknown;
	notices?: unknown;
	knowledge?: unknown;
	catalog?: unknown;
	draft?: unknown;
	versions?: unknown;
	workerReady?: unknown;
	graphReady?: unknown;
	logs?: unknown;
	[member: string]: unknown;
}

export const isRec = (value: unknown): value is Rec =>
	typeof value === 'object' && value !== null && !Array.isArray(value);
export const rec = (value: unknown): Rec => (isRec(value) ? value : {});
export const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
export const records = (value: unknown): Rec[] => list(value).filter(isRec);
export const text = (value: unknown): string =>
	typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
export const num = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) ? value : 0;
export const seconds = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) ? value : null;

export interface AgentRequest {
	id: string;
	kind: string;
	data: unknown;
	status: string;
	reason?: string | null;
	author?: unknown;
	createdAt: number;
	updatedAt: number;
}

export interface AgentNotice {
	id: string;
	text: string;
	startsOn: string;
	endsOn: string;
	status: string;
	reason?: string | null;
}

export const isStaffView = (view: AgentView | null): boolean => !!view && 'draft' in view;
export const numberOf = (view: AgentView | null): Rec => rec(view?.number);
export const isTelegram = (view: AgentView | null): boolean =>
	numberOf(view).channel === 'telegram';
export const toolOn = (view: AgentView | null, key: string): boolean =>
	rec(rec(numberOf(view).tools).on)[key] === true;

export const requestsOf = (view: AgentView | null): Rec[] => records(view?.requests);
export const noticesOf = (view: AgentView | null): Rec[] => records(view?.notices);

/** Requests waiting on the team plus notices waiting for approval. */
export const openItems = (view: AgentView | null): number =>
	requestsOf(view).filter((r) => r.status === 'sent' || r.status === 'working').length +
	noticesOf(view).filter((n) => n.status === 'proposed').length;

/** The instant of an ISO date-time text in milliseconds, or null when it does not parse. */
export function instant(value: unknown): number | null {
	if (typeof value !== 'string' || value.trim() === '') return null;
	const ms = Date.parse(value);
	return Number.isFinite(ms) ? ms : null;
}

/**
 * Bookings starting at `now` (ms) or later by start ascending, then the past
 * ones by start descending; starts are compared as instants (texts in other
 * offsets sort right), and a start that does not parse goes last.
 */
export function bookingsInOrder(bookings: Rec[], now: number): Rec[] {
	const withStart = bookings.map((b) => ({ b, at: instant(b.starts_at) }));
	const next = withStart.filter((x) => x.at !== null && x.at >= now);
	const past = withStart.filter((x) => x.at !== null && x.at < now);
	const bad = withStart.filter((x) => x.at === null);
	next.sort((x, y) => (x.at as number) - (y.at as number));
	past.sort((x, y) => (y.at as number) - (x.at as number));
	return [...next, ...past, ...bad].map((x) => x.b);
}

/** Next bookings of the overview: not cancelled, at or after `now`, earliest first, at most three. */
export const nextBookings = (bookings: Rec[], now: number): Rec[] =>
	bookings
		.map((b) => ({ b, at: instant(b.starts_at) }))
		.filter((x) => x.b.status !== 'cancelled' && x.at !== null && x.at >= now)
		.sort((x, y) => (x.at as number) - (y.at as number))
		.slice(0, 3)
		.map((x) => x.b);

/** Records with a key each for keyed lists: the id, made unique when data repeats or lacks it. */
export function keyed(items: Rec[]): Array<{ key: string; item: Rec }> {
	const seen = new Set<string>();
	return items.map((item, i) => {
		let key = text(item.id) || `#${i}`;
		if (seen.has(key)) key = `${key}#${i}`;
		seen.add(key);
		return { key, item };
	});
}

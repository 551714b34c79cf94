// Where the console is: which company, which of its sections, which activation.
// Plain functions over a plain state, so every entry point (sidebar, tabs,
// palette, waiting list, the "company" query) moves the page the same way.
import type { Activation, Company } from './records';
import { moduleOrder } from './records';

export interface NavState {
	selected: string | null;
	section: string;
	openInstance: string | null;
	today: boolean;
	calendar: boolean;
	thread: string | null;
}

export const initialNav = (): NavState => ({
	selected: null,
	section: 'module:site_feedback',
	openInstance: null,
	today: false,
	calendar: false,
	thread: null
});

/** Ids compare as text: the server may answer numbers where the page holds strings. */
export const sameId = (a: unknown, b: unknown): boolean =>
	a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);

export const isTmp = (id: string | null | undefined): boolean => !!id && id.startsWith('tmp-');

export const findCompany = (companies: readonly Company[] | null, id: string | null) =>
	companies?.find((c) => sameId(c.id, id)) ?? null;

export const findActivation = (company: Company | null, id: string | null): Activation | null =>
	company?.modules.find((a) => sameId(a.id, id)) ?? null;

/** Local storage that may be missing or refuse: reads give null, writes are skipped. */
export interface KeyValueStore {
	getItem(key: string): string | null;
	setItem(key: string, value: string): void;
}

/** A storage write that may fail: the value is then simply not kept. */
export function quietly(write: () => void): void {
	try {
		write();
	} catch {
		// Skipped silently: positions and tabs fall back to their defaults.
	}
}

export function safeStorage(): KeyValueStore {
	return {
		getItem(key) {
			try {
				return globalThis.localStorage?.getItem(key) ?? null;
			} catch {
				return null;
			}
		},
		setItem(key, value) {
			try {
				globalThis.localStorage?.setItem(key, value);
			} catch {
				// A position that cannot be stored is simply not remembered.
			}
		}
	};
}

export const POSITION_PREFIX = 'quilo-admin-last:';
const SECTIONS = ['messages', 'contacts', 'branding', 'notifications', 'identity'];

export const isSection = (s: unknown): s is string =>
	typeof s === 'string' && (SECTIONS.includes(s) || /^module:[a-z_]+$/.test(s));

export interface Position {
	section: string;
	instance: string | null;
}

/** The default position: the first activation in catalogue order that is not off, else the details. */
export function defaultPosition(company: Company): Position {
	const first = company.modules
		.filter((a) => a.status !== 'disabled')
		.map((a, i) => ({ a, i }))
		.sort((x, y) => moduleOrder(x.a.module) - moduleOrder(y.a.module) || x.i - y.i)[0]?.a;
	return first
		? { section: `module:${first.module}`, instance: first.id }
		: { section: 'identity', instance: null };
}

export function rememberedPosition(company: Company, storage: KeyValueStore): Position {
	let stored: unknown = null;
	try {
		stored = JSON.parse(storage.getItem(POSITION_PREFIX + company.id) ?? 'null');
	} catch {
		stored = null;
	}
	if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
		const { section, instance } = stored as Record<string, unknown>;
		const known =
			instance === null || (typeof instance === 'string' && !!findActivation(company, instance));
		if (isSection(section) && known) return { section, instance: instance as string | null };
	}
	return defaultPosition(company);
}

export function rememberPosition(nav: NavState, storage: KeyValueStore): void {
	if (!nav.selected || isTmp(nav.selected)) return;
	quietly(() =>
		storage.setItem(
			POSITION_PREFIX + nav.selected,
			JSON.stringify({ section: nav.section, instance: nav.openInstance })
		)
	);
}

export function pickCompany(
	nav: NavState,
	companies: readonly Company[] | null,
	id: string | null,
	storage: KeyValueStore
): NavState {
	const next: NavState = { ...nav, selected: id, today: false, calendar: false, thread: null };
	const company = findCompany(companies, id);
	if (!company) return { ...next, openInstance: null };
	const position = rememberedPosition(company, storage);
	return {
		...next,
		selected: company.id,
		section: position.section,
		openInstance: position.instance
	};
}

export const openActivation = (nav: NavState, id: string | null): NavState => ({
	...nav,
	openInstance: id
});

export const chooseSection = (nav: NavState, section: string): NavState => ({
	...nav,
	section,
	openInstance: null
});

export const openToday = (
	nav: NavState,
	companies: readonly Company[] | null,
	storage: KeyValueStore
) => ({
	...pickCompany(nav, companies, null, storage),
	today: true
});

export const openCalendar = (
	nav: NavState,
	companies: readonly Company[] | null,
	storage: KeyValueStore
) => ({ ...pickCompany(nav, companies, null, storage), calendar: true });

export function openThread(
	nav: NavState,
	companies: readonly Company[] | null,
	companyId: string,
	thread: string,
	storage: KeyValueStore
): NavState {
	return {
		...pickCompany(nav, companies, companyId, storage),
		section: 'messages',
		openInstance: null,
		thread
	};
}

/** Opens one activation of a company (waiting list, palette); an unknown activation just picks the company. */
export function openCompanyActivation(
	nav: NavState,
	companies: readonly Company[] | null,
	companyId: string,
	instance: string,
	storage: KeyValueStore
): NavState {
	const alreadyThere = sameId(nav.selected, companyId) && !!findCompany(companies, companyId);
	const picked = alreadyThere ? nav : pickCompany(nav, companies, companyId, storage);
	const activation = findActivation(findCompany(companies, companyId), instance);
	if (!activation) return picked;
	return { ...picked, section: `module:${activation.module}`, openInstance: activation.id };
}

/** "/app?as=…" with the open activation; the ids travel encoded. */
export function viewAsUrl(companyId: string, instance: string | null): string {
	const params = new URLSearchParams({ as: companyId });
	if (instance) params.set('module', instance);
	return `/app?${params.toString()}`;
}

/** The "company" query parameter of "/admin", when it names a known company. */
export function companyFromQuery(search: string, companies: readonly Company[] | null) {
	const id = new URLSearchParams(search).get('company');
	return { present: id !== null, company: id === null ? null : findCompany(companies, id) };
}

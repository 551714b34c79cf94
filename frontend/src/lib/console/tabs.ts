// The open company tabs: which ids, which are shown, closing, shortcuts and keys.
import type { Company } from './records';
import { isTmp, quietly, sameId, type KeyValueStore } from './navigation';

export const TABS_KEY = 'quilo-admin-tabs';

export function readTabs(storage: KeyValueStore): string[] {
	try {
		const value: unknown = JSON.parse(storage.getItem(TABS_KEY) ?? '[]');
		return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : [];
	} catch {
		return [];
	}
}

export const writeTabs = (storage: KeyValueStore, tabs: readonly string[]) =>
	quietly(() => storage.setItem(TABS_KEY, JSON.stringify(tabs)));

/** The list with the selected company appended when it has no tab yet (never a placeholder). */
export function withSelected(tabs: readonly string[], selected: string | null): string[] {
	if (!selected || isTmp(selected) || tabs.some((t) => sameId(t, selected))) return [...tabs];
	return [...tabs, selected];
}

/** Stored ids in order that name a company; the others stay stored but hidden. */
export function visibleTabs(
	tabs: readonly string[],
	companies: readonly Company[] | null
): Company[] {
	const out: Company[] = [];
	for (const id of tabs) {
		const company = companies?.find((c) => sameId(c.id, id));
		if (company) out.push(company);
	}
	return out;
}

/** The digit of a tab's shortcut: 1 to 8 in order, 9 for the last from the ninth on. */
export function tabDigit(index: number, count: number): number | null {
	if (index < 8) return index + 1;
	if (index === count - 1) return 9;
	return null;
}

export function tabTitle(name: string, index: number, count: number, mac: boolean): string {
	const digit = tabDigit(index, count);
	return digit === null ? name : `${name} · ${mac ? '⌘' : 'Ctrl+'}${digit}`;
}

/** After closing `id`: the new list and, when the selected tab closed, what to pick. */
export function closeTab(
	tabs: readonly string[],
	visible: readonly Company[],
	id: string,
	selected: string | null
): { tabs: string[]; pick?: string | null } {
	const remaining = tabs.filter((t) => !sameId(t, id));
	if (!sameId(id, selected)) return { tabs: remaining };
	const at = visible.findIndex((c) => sameId(c.id, id));
	const left = visible.filter((c) => !sameId(c.id, id));
	const next = left[Math.min(at, left.length - 1)] ?? null;
	return { tabs: remaining, pick: next ? next.id : null };
}

export interface KeyLike {
	key: string;
	/** The physical key; see `isTabKey`. */
	code?: string;
	ctrlKey: boolean;
	metaKey: boolean;
	shiftKey: boolean;
	altKey: boolean;
}

/**
 * The Tab key, also with Shift held: WebKitGTK names Shift+Tab (the toolkit's
 * ISO_Left_Tab) "Unidentified", so only its physical key says it is Tab.
 */
const isTabKey = (event: KeyLike): boolean =>
	event.key === 'Tab' || (event.key === 'Unidentified' && event.code === 'Tab');

/** The company a key press picks among the visible tabs, undefined when the key is not a tab key. */
export function tabForKey(
	event: KeyLike,
	visible: readonly Company[],
	selected: string | null
): string | null | undefined {
	if (visible.length === 0) return undefined;
	if (isTabKey(event) && event.ctrlKey && !event.altKey && !event.metaKey) {
		const at = visible.findIndex((c) => sameId(c.id, selected));
		const n = visible.length;
		if (at < 0) return visible[event.shiftKey ? n - 1 : 0]!.id;
		return visible[(at + (event.shiftKey ? n - 1 : 1)) % n]!.id;
	}
	if (
		(event.ctrlKey || event.metaKey) &&
		!event.shiftKey &&
		!event.altKey &&
		/^[1-9]$/.test(event.key)
	) {
		const digit = Number(event.key);
		if (digit === 9) return visible[visible.length - 1]!.id;
		return visible[digit - 1]?.id ?? null;
	}
	return undefined;
}

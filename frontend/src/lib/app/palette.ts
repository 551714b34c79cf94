// The command palette's items and rules, shared by the customer app (which
// builds its items here) and the team console (which supplies its own).
import type { Component } from 'svelte';
import { commandScore, scoreQuery, scoreText, type ScoreText } from './palette-score';
import type { ModuleEntry } from '$lib/account/catalogue';
import type { SectionEntry } from '$lib/blocks/section-nav.svelte';

export interface PaletteItem {
	id: string;
	group: string;
	label: string;
	icon?: Component;
	moduleMark?: { module: string; icon?: string | null; iconUrl?: string | null };
	mark?: { name: string; logo?: { url: string } | string | null; color?: string | null };
	hint?: string;
	keywords?: string[];
	searchOnly?: boolean;
	run: () => void;
}

/** Cmd-K or Ctrl-K without Shift and Alt. */
export const isPaletteKey = (
	e: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'shiftKey' | 'altKey'>
) => (e.metaKey || e.ctrlKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'k';

/** What the matcher searches: label, hint (else the mark's name) and id. */
export const searchText = (item: PaletteItem): string =>
	`${item.label} ${item.hint ?? item.mark?.name ?? ''} ${item.id}`;

/** The items to list for a query, grouped in the order of each group's first item. */
export function paletteGroups(
	items: readonly PaletteItem[],
	query: string
): Array<{ group: string; items: PaletteItem[] }> {
	const searching = query.trim() !== '';
	const groups = new Map<string, PaletteItem[]>();
	for (const item of items) {
		if (item.searchOnly && !searching) continue;
		const list = groups.get(item.group) ?? [];
		list.push(item);
		groups.set(item.group, list);
	}
	return [...groups].map(([group, list]) => ({ group, items: list }));
}

/** An item with its search text, made once per list of items. */
export interface PaletteEntry {
	item: PaletteItem;
	text: ScoreText;
}

export const paletteEntries = (items: readonly PaletteItem[]): PaletteEntry[] =>
	items.map((item) => ({ item, text: scoreText(searchText(item), item.keywords) }));

/** The rows for a blank query: every group in order, without the search-only items. */
export function paletteListing(items: readonly PaletteItem[]): PaletteRow[] {
	const rows: PaletteRow[] = [];
	let index = 0;
	for (const group of paletteGroups(items, '')) {
		rows.push({ kind: 'group', group: group.group });
		for (const item of group.items) rows.push({ kind: 'item', item, index: index++ });
	}
	return rows;
}

/** One row the palette draws: a group's heading or an item, with its place among the items. */
export type PaletteRow =
	{ kind: 'group'; group: string } | { kind: 'item'; item: PaletteItem; index: number };

/**
 * The rows for a query. A blank query lists the groups in order, without the
 * search-only items. Otherwise the fuzzy matcher scores every item's search
 * text and keywords; items that do not match are dropped, the rest are ranked
 * by score within their group (ties keep list order) and the groups by their
 * best item.
 */
export function paletteRows(entries: readonly PaletteEntry[], query: string): PaletteRow[] {
	const search = query.trim();
	if (!search) return paletteListing(entries.map((e) => e.item));
	const rows: PaletteRow[] = [];
	let index = 0;
	const matcher = scoreQuery(search);
	const groups = new Map<
		string,
		{ best: number; items: Array<{ item: PaletteItem; score: number }> }
	>();
	for (const { item, text } of entries) {
		const score = commandScore(text, matcher);
		if (score <= 0) continue;
		let group = groups.get(item.group);
		if (!group) groups.set(item.group, (group = { best: 0, items: [] }));
		group.items.push({ item, score });
		group.best = Math.max(group.best, score);
	}
	const ranked = [...groups]
		.map(([group, entry]) => ({ group, ...entry }))
		.sort((a, b) => b.best - a.best);
	for (const g of ranked) {
		rows.push({ kind: 'group', group: g.group });
		g.items.sort((a, b) => b.score - a.score);
		for (const { item } of g.items) rows.push({ kind: 'item', item, index: index++ });
	}
	return rows;
}

export interface ClientPaletteInput {
	modules: readonly ModuleEntry[];
	open: ModuleEntry | null;
	sections: readonly SectionEntry[];
	texts: { navigation: string; home: string; requests: string; modules: string; sections: string };
	displayName: (m: ModuleEntry) => string;
	catalogueName: (m: ModuleEntry) => string;
	blockTitle: (block: unknown) => { key: string; title: string } | null;
	icons: { home: Component; requests: Component };
	go: {
		home: () => void;
		requests: () => void;
		section: (key: string) => void;
		module: (instance: string) => void;
		block: (instance: string, key: string) => void;
	};
}

export function clientPaletteItems(input: ClientPaletteInput): PaletteItem[] {
	const { texts, go } = input;
	const items: PaletteItem[] = [
		{
			id: 'home',
			group: texts.navigation,
			label: texts.home,
			icon: input.icons.home,
			run: go.home
		},
		{
			id: 'messages',
			group: texts.navigation,
			label: texts.requests,
			icon: input.icons.requests,
			run: go.requests
		}
	];
	if (input.open) {
		const group = input.displayName(input.open);
		for (const s of input.sections)
			items.push({
				id: `section:${s.value}`,
				group,
				label: s.label,
				...(s.icon ? { icon: s.icon } : {}),
				run: () => go.section(s.value)
			});
	}
	const mark = (m: ModuleEntry) => ({ module: m.id, icon: m.icon, iconUrl: m.iconUrl });
	for (const m of input.modules)
		items.push({
			id: `module:${m.instance}`,
			group: texts.modules,
			label: input.displayName(m),
			keywords: [input.catalogueName(m)],
			moduleMark: mark(m),
			run: () => go.module(m.instance)
		});
	for (const m of input.modules) {
		if (input.open && m.instance === input.open.instance) continue;
		for (const raw of m.blocks) {
			const block = input.blockTitle(raw);
			if (!block) continue;
			items.push({
				id: `block:${m.instance}:${block.key}`,
				group: texts.sections,
				label: `${input.displayName(m)} › ${block.title}`,
				keywords: [input.catalogueName(m)],
				moduleMark: mark(m),
				searchOnly: true,
				run: () => go.block(m.instance, block.key)
			});
		}
	}
	return items;
}

// The command palette's items and rules, shared by the customer app (which
// builds its items here) and the team console (which supplies its own).
import type { Component } from 'svelte';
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

// The console's tab table: which tabs a view shows, in which order and group.
import type { Block } from '$lib/blocks/types';
import { type AgentView, isStaffView, isTelegram, openItems, toolOn } from './types';

export type TabGroup = 'general' | 'client' | 'admin';
export interface AgentTab {
	value: string;
	group?: TabGroup;
	badge?: number;
	/** The block a block tab shows. */
	block?: Block;
}

/** Tabs shown through a block of the module. */
export const BLOCK_TABS = ['segnalazioni', 'rapportini', 'documenti'] as const;

export function agentTabs(view: AgentView, blocks: Block[]): AgentTab[] {
	const staff = isStaffView(view);
	const tg = isTelegram(view);
	const on = (key: string) => toolOn(view, key);
	const blockOf = (key: string) => blocks.find((b) => b.key === key);
	const general: AgentTab[] = [
		{ value: 'overview' },
		{ value: 'handoffs' },
		{ value: 'catalog' },
		{ value: 'knowledge' },
		{ value: 'tools' }
	];
	if (tg) general.push({ value: 'people' });
	if (tg && on('segnalazioni')) general.push({ value: 'segnalazioni' });
	if (tg && on('approvazioni')) general.push({ value: 'approvals' });
	if (tg && on('note_spese')) general.push({ value: 'expenses' });
	if (tg && on('rapportini')) general.push({ value: 'rapportini' });
	if (!tg || on('documenti')) general.push({ value: 'documenti' });
	general.push({ value: 'requests', badge: openItems(view) });
	const credentials = blocks.find((b) => b.type === 'credentials');
	if (credentials) general.push({ value: 'credentials', block: credentials });
	for (const tab of general) {
		const block = (BLOCK_TABS as readonly string[]).includes(tab.value)
			? blockOf(tab.value)
			: undefined;
		if (block) tab.block = block;
	}
	const send: AgentTab = { value: 'send' };
	if (!staff) return [...general, send];
	const admin: AgentTab[] = ['kb', tg ? 'telegram' : 'meta', 'settings', 'test', 'log'].map(
		(value) => ({ value, group: 'admin' as const })
	);
	return [
		...general.map((t) => ({ ...t, group: 'general' as const })),
		{ ...send, group: 'client' as const },
		...admin
	];
}

// Which screen shows each module in the customer app. The modules with screens
// of their own register them here as they land; every other module is built
// from blocks by the module screen. An id missing from both shows "coming soon".
import type { Component } from 'svelte';
import type { ModuleId } from '$lib/account/catalogue';
import ArchiveScreen from '$lib/archive/ArchiveScreen.svelte';
import BuilderScreen from '$lib/builder/BuilderScreen.svelte';
import ModuleScreen from '$lib/blocks/ModuleScreen.svelte';
import QuotesScreen from '$lib/quotes/QuotesScreen.svelte';
import ToolsScreen from '$lib/tools/ToolsScreen.svelte';
import AgentConsole from './AgentConsoleScreen.svelte';

/** What a module's own screen is given. */
export interface ModuleScreenProps {
	companyId: string;
	companyName: string;
	instance: string;
	role: 'client' | 'admin';
	blocks: unknown[];
	archive: string[] | null;
}

/** Modules with a screen of their own (agent console, quotes, tools, archive, site builder). */
export const OWN_SCREEN_MODULES: readonly ModuleId[] = [
	'whatsapp',
	'telegram',
	'quotes',
	'mcp',
	'archivio',
	'site_builder'
];

// Each screen maps the props it needs from ModuleScreenProps.
export const OWN_SCREENS: Partial<Record<ModuleId, Component<any>>> = {
	whatsapp: AgentConsole,
	telegram: AgentConsole,
	mcp: ToolsScreen,
	quotes: QuotesScreen,
	archivio: ArchiveScreen,
	site_builder: BuilderScreen
};

/** The screen of a module id, or null when it has not landed in this version. */
export function screenOf(
	id: ModuleId
): { kind: 'own' | 'blocks'; component: Component<any> } | null {
	if (OWN_SCREEN_MODULES.includes(id)) {
		const own = OWN_SCREENS[id];
		return own ? { kind: 'own', component: own } : null;
	}
	return { kind: 'blocks', component: ModuleScreen };
}

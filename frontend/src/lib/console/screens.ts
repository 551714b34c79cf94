// The console's one table from module id to the screen the main area shows for
// an open activation. Modules built from blocks show the module screen; the
// modules with screens of their own show their "coming soon" state until their
// family adds its entry here.
import type { Component } from 'svelte';
import type { ModuleId } from '$lib/account/catalogue';
import AgentConsole from '$lib/agent/AgentConsole.svelte';
import QuotesScreen from '$lib/quotes/QuotesScreen.svelte';
import ArchiveScreen from '$lib/archive/ArchiveScreen.svelte';
import BuilderScreen from '$lib/builder/BuilderScreen.svelte';
import ToolsScreen from '$lib/tools/ToolsScreen.svelte';

export interface OwnScreenProps {
	companyId: string;
	companyName: string;
	instance: string;
	role: 'admin';
	blocks: unknown[];
}

/** Modules whose screen is not the module screen of blocks. */
export const OWN_SCREEN_MODULES: readonly ModuleId[] = [
	'site_builder',
	'whatsapp',
	'telegram',
	'quotes',
	'mcp',
	'archivio'
];

export const OWN_SCREENS: Partial<Record<ModuleId, Component<OwnScreenProps>>> = {
	whatsapp: AgentConsole,
	telegram: AgentConsole,
	quotes: QuotesScreen,
	archivio: ArchiveScreen,
	mcp: ToolsScreen,
	site_builder: BuilderScreen
};

export type ScreenChoice =
	{ kind: 'blocks' } | { kind: 'own'; screen: Component<OwnScreenProps> } | { kind: 'coming-soon' };

export function screenFor(module: ModuleId): ScreenChoice {
	if (!OWN_SCREEN_MODULES.includes(module)) return { kind: 'blocks' };
	const screen = OWN_SCREENS[module];
	return screen ? { kind: 'own', screen } : { kind: 'coming-soon' };
}

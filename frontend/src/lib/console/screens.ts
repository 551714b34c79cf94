// The console's one table from module id to the screen the main area shows for
// an open activation. Modules built from blocks show the module screen; the
// modules with screens of their own show their "coming soon" state until their
// family adds its entry here.
// Each screen is fetched when it first opens: "/admin" carries only the console.
import type { ModuleId } from '$lib/account/catalogue';
import { screenLoader, type ScreenLoader } from '$lib/frame/lazy-screen';

const AgentConsole = screenLoader(() => import('$lib/agent/AgentConsole.svelte'));
const QuotesScreen = screenLoader(() => import('$lib/quotes/QuotesScreen.svelte'));
const ArchiveScreen = screenLoader(() => import('$lib/archive/ArchiveScreen.svelte'));
const BuilderScreen = screenLoader(() => import('$lib/builder/BuilderScreen.svelte'));
const ToolsScreen = screenLoader(() => import('$lib/tools/ToolsScreen.svelte'));
/** The module screen of blocks. */
export const ModuleScreen = screenLoader(() => import('$lib/blocks/ModuleScreen.svelte'));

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

export const OWN_SCREENS: Partial<Record<ModuleId, ScreenLoader>> = {
	whatsapp: AgentConsole,
	telegram: AgentConsole,
	quotes: QuotesScreen,
	archivio: ArchiveScreen,
	mcp: ToolsScreen,
	site_builder: BuilderScreen
};

// An own screen is given the props of OwnScreenProps.
export type ScreenChoice =
	{ kind: 'blocks' } | { kind: 'own'; screen: ScreenLoader } | { kind: 'coming-soon' };

export function screenFor(module: ModuleId): ScreenChoice {
	if (!OWN_SCREEN_MODULES.includes(module)) return { kind: 'blocks' };
	const screen = OWN_SCREENS[module];
	return screen ? { kind: 'own', screen } : { kind: 'coming-soon' };
}

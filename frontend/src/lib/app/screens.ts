// Which screen shows each module in the customer app. The modules with screens
// of their own register them here as they land; every other module is built
// from blocks by the module screen. An id missing from both shows "coming soon".
// Each screen is fetched when its module first opens: "/app" carries only the
// shell and the home screen.
import type { ModuleId } from '$lib/account/catalogue';
import { screenLoader, type ScreenLoader } from '$lib/frame/lazy-screen';

const AgentConsole = screenLoader(() => import('$lib/agent/AgentConsole.svelte'));
const ToolsScreen = screenLoader(() => import('$lib/tools/ToolsScreen.svelte'));
const QuotesScreen = screenLoader(() => import('$lib/quotes/QuotesScreen.svelte'));
const ArchiveScreen = screenLoader(() => import('$lib/archive/ArchiveScreen.svelte'));
const BuilderScreen = screenLoader(() => import('$lib/builder/BuilderScreen.svelte'));
const ModuleScreen = screenLoader(() => import('$lib/blocks/ModuleScreen.svelte'));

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
export const OWN_SCREENS: Partial<Record<ModuleId, ScreenLoader>> = {
	whatsapp: AgentConsole,
	telegram: AgentConsole,
	mcp: ToolsScreen,
	quotes: QuotesScreen,
	archivio: ArchiveScreen,
	site_builder: BuilderScreen
};

/** The screen of a module id, or null when it has not landed in this version. */
export function screenOf(id: ModuleId): { kind: 'own' | 'blocks'; load: ScreenLoader } | null {
	if (OWN_SCREEN_MODULES.includes(id)) {
		const own = OWN_SCREENS[id];
		return own ? { kind: 'own', load: own } : null;
	}
	return { kind: 'blocks', load: ModuleScreen };
}

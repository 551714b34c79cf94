// The modules this front end knows, their groups and icons.

export const MODULE_IDS = [
	'site_builder',
	'site_feedback',
	'whatsapp',
	'telegram',
	'quotes',
	'mcp',
	'archivio',
	'progetto',
	'manutenzione',
	'conformita',
	'analisi',
	'automazioni',
	'onboarding',
	'bandi',
	'contenuti',
	'fatture',
	'brand'
] as const;
export type ModuleId = (typeof MODULE_IDS)[number];

export const MODULE_GROUPS = ['sites', 'messaging', 'admin', 'integrations', 'other'] as const;
export type ModuleGroup = (typeof MODULE_GROUPS)[number];

export const DEFAULTS: Record<ModuleId, { group: ModuleGroup; icon: string }> = {
	site_builder: { group: 'sites', icon: 'layout-template' },
	site_feedback: { group: 'sites', icon: 'message-square-text' },
	brand: { group: 'sites', icon: 'palette' },
	whatsapp: { group: 'messaging', icon: 'message-circle' },
	telegram: { group: 'messaging', icon: 'send' },
	quotes: { group: 'admin', icon: 'file-text' },
	archivio: { group: 'admin', icon: 'library' },
	progetto: { group: 'admin', icon: 'layers' },
	manutenzione: { group: 'admin', icon: 'shield-check' },
	conformita: { group: 'admin', icon: 'scale' },
	analisi: { group: 'admin', icon: 'scan-search' },
	onboarding: { group: 'admin', icon: 'rocket' },
	bandi: { group: 'admin', icon: 'landmark' },
	contenuti: { group: 'admin', icon: 'newspaper' },
	fatture: { group: 'admin', icon: 'receipt' },
	automazioni: { group: 'integrations', icon: 'workflow' },
	mcp: { group: 'integrations', icon: 'plug' }
};

export const MODULE_ICONS = [
	'message-square-text',
	'globe',
	'monitor',
	'smartphone',
	'layout-template',
	'panels-top-left',
	'shopping-bag',
	'store',
	'palette',
	'pen-tool',
	'rocket',
	'sparkles',
	'building-2',
	'briefcase',
	'utensils',
	'hotel',
	'car',
	'heart-pulse',
	'graduation-cap',
	'camera',
	'music',
	'leaf',
	'house',
	'star'
] as const;

/** Modules of which a company has at most one instance. */
export const SINGLE_INSTANCE: readonly ModuleId[] = ['site_builder'];

export const MODULES_HEADER_NAME = 'X-Quilo-Modules';
export const modulesHeader = (): Record<string, string> => ({
	[MODULES_HEADER_NAME]: MODULE_IDS.join(',')
});

export interface ModuleEntry {
	id: ModuleId;
	instance: string;
	label: string;
	description: string;
	icon: string;
	iconUrl: string | null;
	group: ModuleGroup | '';
	status: 'active' | 'trial';
	endsAt: string | null;
	blocks: unknown[];
}

export const isKnownModule = (id: unknown): id is ModuleId =>
	typeof id === 'string' && (MODULE_IDS as readonly string[]).includes(id);
const isGroup = (g: unknown): g is ModuleGroup =>
	typeof g === 'string' && (MODULE_GROUPS as readonly string[]).includes(g);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** One server entry as a ModuleEntry, or null when its id is unknown or its status is neither active nor trial. */
export function toModuleEntry(raw: unknown): ModuleEntry | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as Record<string, unknown>;
	if (!isKnownModule(r.id)) return null;
	if (r.status !== 'active' && r.status !== 'trial') return null;
	return {
		id: r.id,
		instance: str(r.instance),
		label: str(r.label),
		description: str(r.description),
		icon: str(r.icon),
		iconUrl: typeof r.iconUrl === 'string' ? r.iconUrl : null,
		group: isGroup(r.group) ? r.group : '',
		status: r.status,
		endsAt: typeof r.endsAt === 'string' ? r.endsAt : null,
		blocks: Array.isArray(r.blocks) ? r.blocks : []
	};
}

export function groupOf(entry: Pick<ModuleEntry, 'id' | 'group'>): ModuleGroup {
	if (isGroup(entry.group)) return entry.group;
	return isKnownModule(entry.id) ? DEFAULTS[entry.id].group : 'other';
}

export function groupModules<T extends Pick<ModuleEntry, 'id' | 'group'>>(
	entries: readonly T[]
): Array<{ group: ModuleGroup; entries: T[] }> {
	return MODULE_GROUPS.map((group) => ({
		group,
		entries: entries.filter((e) => groupOf(e) === group)
	})).filter((g) => g.entries.length > 0);
}

export function iconOf(entry: { id: string; icon?: string | null }): string {
	if (entry.icon && (MODULE_ICONS as readonly string[]).includes(entry.icon)) return entry.icon;
	return isKnownModule(entry.id) ? DEFAULTS[entry.id].icon : 'star';
}

// The console's records as the staff API answers them, read defensively: a
// missing list counts as empty, a field of the wrong type as its empty value.
import { isKnownModule, MODULE_IDS, type ModuleId } from '$lib/account/catalogue';
import type { LocalizedText } from '$lib/texts';

export type ActivationStatus = 'disabled' | 'active' | 'trial' | 'paused';
export type Visibility = 'admin' | 'client_read' | 'client_write';

export interface Contact {
	id: string;
	customerId: string;
	email: string;
	name: string;
	avatarUrl?: string;
	role: 'owner' | 'member';
	modules: string[];
	weekly: boolean;
}

export interface Question {
	key: string;
	label: string;
	long: boolean;
}

export interface BlockSetting {
	enabled: boolean;
	visibility: Visibility;
	values: Record<string, unknown>;
	questions: Question[];
}

export interface Activation {
	id: string;
	module: ModuleId;
	label: string;
	description: string;
	icon: string;
	iconUrl: string | null;
	group: string;
	status: ActivationStatus;
	startsAt: string | null;
	endsAt: string | null;
	notes: string;
	config: { blocks: Record<string, Partial<BlockSetting>> };
}

export interface Company {
	id: string;
	name: string;
	color: string | null;
	colorSecondary: string | null;
	logo: { id: string; url: string } | null;
	webhook: string | null;
	notifyAdmins: string | null;
	contacts: Contact[];
	modules: Activation[];
}

export interface ManifestField {
	key: string;
	type: string;
	label: LocalizedText | null;
	help: LocalizedText | null;
	options: Array<{ value: string; label: LocalizedText | null }>;
	visibility: string;
}

export interface ManifestBlock {
	key: string;
	type: string;
	title: LocalizedText | null;
	description: LocalizedText | null;
	default: { enabled: boolean; visibility: Visibility };
	fields: ManifestField[];
}

export interface ModuleManifest {
	blocks: ManifestBlock[];
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
const strOrNull = (v: unknown): string | null => (typeof v === 'string' && v ? v : null);

export const STATUSES: readonly ActivationStatus[] = ['disabled', 'active', 'trial', 'paused'];
export const VISIBILITIES: readonly Visibility[] = ['admin', 'client_read', 'client_write'];
const isStatus = (v: unknown): v is ActivationStatus =>
	typeof v === 'string' && (STATUSES as readonly string[]).includes(v);
const isVisibility = (v: unknown): v is Visibility =>
	typeof v === 'string' && (VISIBILITIES as readonly string[]).includes(v);

const localizedOrNull = (v: unknown): LocalizedText | null => {
	if (typeof v === 'string') return { it: v, en: v };
	const r = rec(v);
	return typeof r.it === 'string' || typeof r.en === 'string'
		? { it: str(r.it), en: str(r.en) }
		: null;
};

export function toContact(raw: unknown): Contact | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id) return null;
	return {
		id,
		customerId: str(r.customerId),
		email: str(r.email),
		name: str(r.name),
		...(typeof r.avatarUrl === 'string' ? { avatarUrl: r.avatarUrl } : {}),
		role: r.role === 'member' ? 'member' : 'owner',
		modules: arr(r.modules).map(str).filter(Boolean),
		weekly: r.weekly === true
	};
}

function toConfig(raw: unknown): Activation['config'] {
	const blocks: Record<string, Partial<BlockSetting>> = {};
	for (const [key, value] of Object.entries(rec(rec(raw).blocks))) {
		const v = rec(value);
		blocks[key] = {
			...(typeof v.enabled === 'boolean' ? { enabled: v.enabled } : {}),
			...(isVisibility(v.visibility) ? { visibility: v.visibility } : {}),
			...(v.values && typeof v.values === 'object' ? { values: rec(v.values) } : {}),
			...(Array.isArray(v.questions) ? { questions: v.questions.map(toQuestion) } : {})
		};
	}
	return { blocks };
}

const toQuestion = (raw: unknown): Question => {
	const r = rec(raw);
	return { key: str(r.key), label: str(r.label), long: r.long === true };
};

/** An activation, or null when its module is unknown to this front end. */
export function toActivation(raw: unknown): Activation | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id || !isKnownModule(r.module)) return null;
	return {
		id,
		module: r.module,
		label: str(r.label),
		description: str(r.description),
		icon: str(r.icon),
		iconUrl: strOrNull(r.iconUrl),
		group: str(r.group),
		status: isStatus(r.status) ? r.status : 'disabled',
		startsAt: strOrNull(r.startsAt),
		endsAt: strOrNull(r.endsAt),
		notes: str(r.notes),
		config: toConfig(r.config)
	};
}

export function toCompany(raw: unknown): Company | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id) return null;
	const logo = rec(r.logo);
	return {
		id,
		name: str(r.name),
		color: strOrNull(r.color),
		colorSecondary: strOrNull(r.colorSecondary),
		logo: typeof logo.url === 'string' ? { id: str(logo.id), url: logo.url } : null,
		webhook: strOrNull(r.webhook),
		notifyAdmins: strOrNull(r.notifyAdmins),
		contacts: arr(r.contacts)
			.map(toContact)
			.filter((c): c is Contact => c !== null),
		modules: arr(r.modules)
			.map(toActivation)
			.filter((a): a is Activation => a !== null)
	};
}

export const toCompanies = (raw: unknown[]): Company[] =>
	raw.map(toCompany).filter((c): c is Company => c !== null);

function toField(raw: unknown): ManifestField | null {
	const r = rec(raw);
	const key = str(r.key);
	if (!key) return null;
	return {
		key,
		type: str(r.type) || 'text',
		label: localizedOrNull(r.label),
		help: localizedOrNull(r.help),
		options: arr(r.options).map((o) => ({
			value: str(rec(o).value),
			label: localizedOrNull(rec(o).label)
		})),
		visibility: str(r.visibility)
	};
}

/** Block types a module screen can show; a manifest block of another type is skipped. */
export const BLOCK_TYPES = [
	'info',
	'notes',
	'feedback',
	'files',
	'kanban',
	'timeline',
	'form',
	'credentials',
	'questions',
	'report',
	'automations',
	'links',
	'palette',
	'typography'
] as const;

function toBlock(raw: unknown): ManifestBlock | null {
	const r = rec(raw);
	const key = str(r.key);
	const type = str(r.type);
	if (!key || !(BLOCK_TYPES as readonly string[]).includes(type)) return null;
	const d = rec(r.default);
	return {
		key,
		type,
		title: localizedOrNull(r.title),
		description: localizedOrNull(r.description),
		default: {
			enabled: d.enabled === true,
			visibility: isVisibility(d.visibility) ? d.visibility : 'client_read'
		},
		fields: arr(r.fields)
			.map(toField)
			.filter((f): f is ManifestField => f !== null)
	};
}

export function toManifests(raw: unknown): Record<string, ModuleManifest> {
	const out: Record<string, ModuleManifest> = {};
	for (const [id, value] of Object.entries(rec(raw))) {
		if (!isKnownModule(id)) continue;
		out[id] = {
			blocks: arr(rec(value).blocks)
				.map(toBlock)
				.filter((b): b is ManifestBlock => b !== null)
		};
	}
	return out;
}

export const moduleOrder = (id: string): number => (MODULE_IDS as readonly string[]).indexOf(id);
export const isLive = (a: Pick<Activation, 'status'>): boolean =>
	a.status === 'active' || a.status === 'trial';

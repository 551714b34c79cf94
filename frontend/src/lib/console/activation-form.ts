// One activation card's form: filling it, what counts as changed, and the
// fields a save sends.
import { mergeBlockSettings } from '$lib/api/helpers';
import type { Activation, ActivationStatus, BlockSetting, ModuleManifest } from './records';
import { romeToday } from './dates';

export interface ActivationFields extends Record<string, unknown> {
	label: string;
	description: string;
	icon: string;
	group: string;
	status: ActivationStatus;
	startsAt: string;
	endsAt: string;
	notes: string;
	blocks: Record<string, BlockSetting>;
}

export const settingsFor = (
	manifest: ModuleManifest | null,
	activation: Activation | null
): Record<string, BlockSetting> =>
	manifest
		? (mergeBlockSettings(manifest, activation?.config).blocks as Record<string, BlockSetting>)
		: {};

/** The form for an activation, or for a new one (a draft starts "active", a first one "disabled"). */
export function fillForm(
	activation: Activation | null,
	manifest: ModuleManifest | null,
	catalogueDescription: string,
	draft: boolean
): ActivationFields {
	return {
		label: activation?.label ?? '',
		description: activation?.description || catalogueDescription,
		icon: activation?.icon ?? '',
		group: activation?.group ?? '',
		status: activation?.status ?? (draft ? 'active' : 'disabled'),
		startsAt: activation?.startsAt ?? '',
		endsAt: activation?.endsAt ?? '',
		notes: activation?.notes ?? '',
		blocks: settingsFor(manifest, activation)
	};
}

export const hasBlocks = (manifest: ModuleManifest | null): boolean =>
	!!manifest && manifest.blocks.length > 0;

/** The description to save: empty when it is the module's own. */
export function descriptionToSave(form: ActivationFields, catalogueDescription: string): string {
	const d = form.description.trim();
	return d === catalogueDescription.trim() ? '' : d;
}

export function isChanged(
	form: ActivationFields,
	activation: Activation | null,
	manifest: ModuleManifest | null,
	catalogueDescription: string,
	draft: boolean
): boolean {
	if (draft) return true;
	const a = activation;
	if (form.label !== (a?.label ?? '')) return true;
	if (descriptionToSave(form, catalogueDescription) !== (a?.description ?? '')) return true;
	if (form.icon !== (a?.icon ?? '') || form.group !== (a?.group ?? '')) return true;
	if (form.status !== (a?.status ?? 'disabled')) return true;
	if (form.startsAt !== (a?.startsAt ?? '') || form.endsAt !== (a?.endsAt ?? '')) return true;
	if (form.notes !== (a?.notes ?? '')) return true;
	return (
		hasBlocks(manifest) &&
		JSON.stringify(form.blocks) !== JSON.stringify(settingsFor(manifest, activation))
	);
}

export interface SavedFields {
	label: string;
	description: string;
	icon: string;
	group: string;
	status: ActivationStatus;
	startsAt: string | null;
	endsAt: string | null;
	notes: string;
	config?: { blocks: Record<string, BlockSetting> };
}

/**
 * The fields a save sends. A new activation that is not off and has no start
 * date starts today, the date in Rome: the calendar date the staff member means.
 */
export function savedFields(
	form: ActivationFields,
	isNew: boolean,
	manifest: ModuleManifest | null,
	catalogueDescription: string,
	now: number = Date.now()
): SavedFields {
	const startsAt = form.startsAt || (isNew && form.status !== 'disabled' ? romeToday(now) : null);
	return {
		label: form.label.trim(),
		description: descriptionToSave(form, catalogueDescription),
		icon: form.icon,
		group: form.group,
		status: form.status,
		startsAt,
		endsAt: form.endsAt || null,
		notes: form.notes,
		...(hasBlocks(manifest)
			? {
					config: {
						blocks: JSON.parse(JSON.stringify(form.blocks)) as Record<string, BlockSetting>
					}
				}
			: {})
	};
}

/** The site address of the activation's info block, for the favicon logo. */
export function infoSite(activation: Activation | null): string | null {
	const sites = activation?.config.blocks.info?.values?.sites;
	const first: unknown = Array.isArray(sites) ? sites[0] : null;
	const url = first && typeof first === 'object' ? (first as Record<string, unknown>).url : null;
	return typeof url === 'string' && url ? url : null;
}

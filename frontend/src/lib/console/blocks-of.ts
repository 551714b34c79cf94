// The blocks an open activation shows: the manifest's blocks that its settings
// turn on (the block's default where it has none), with their visibility.
import { mergeBlockSettings } from '$lib/api/helpers';
import type { Activation, Company, ModuleManifest } from './records';
import { isLive } from './records';

export function activationBlocks(activation: Activation, manifest: ModuleManifest | undefined) {
	if (!manifest) return [];
	const settings = mergeBlockSettings(manifest, activation.config).blocks;
	return manifest.blocks
		.filter((b) => settings[b.key]?.enabled === true)
		.map((b) => ({
			key: b.key,
			type: b.type,
			title: b.title,
			description: b.description,
			visibility: String(settings[b.key]?.visibility ?? b.default.visibility)
		}));
}

/** Activation label and company name for the archive screen, when the company has a live archive. */
export function archiveContext(
	company: Company | null,
	activation: Activation | null
): string[] | null {
	if (!company || !activation) return null;
	if (!company.modules.some((a) => a.module === 'archivio' && isLive(a))) return null;
	return [activation.label, company.name].filter((v) => v);
}

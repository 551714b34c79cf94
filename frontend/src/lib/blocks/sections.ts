// The section list of a module screen, from its state: one entry per block,
// for a staff member grouped "general" then "admin".
import type { Dictionary } from '$lib/texts';
import { localizedIn } from '$lib/texts/localized';
import type { Locale } from '$lib/texts';
import { badgeCount, ERROR, type ModuleScreenState } from './module-state';
import { blockIcon } from './registry';
import type { SectionEntry } from './section-nav.svelte';
import type { Role } from './types';

export function sectionEntries(
	state: ModuleScreenState,
	role: Role,
	t: Dictionary,
	locale: Locale
): SectionEntry[] {
	const entries = state.blocks.map((configured): SectionEntry => {
		const block = state.current(configured.key) ?? configured;
		const data = state.cache.get(block.key);
		const badge = badgeCount(data, role);
		const type = data && data !== ERROR ? data.block.type : block.type;
		const entry: SectionEntry = {
			value: block.key,
			label: localizedIn(locale, block.title) || block.key,
			icon: blockIcon(type),
			description: localizedIn(locale, block.description),
			badge,
			badgeLabel:
				type === 'questions'
					? role === 'admin'
						? t.questions.toRead(badge)
						: t.questions.pending(badge)
					: type === 'form'
						? t.blocks.missingAnswers(badge)
						: '',
			unread: state.unread(block.key)
		};
		if (role === 'admin') entry.group = block.visibility === 'admin' ? 'admin' : 'general';
		return entry;
	});
	if (role !== 'admin') return entries;
	return [
		...entries.filter((e) => e.group === 'general'),
		...entries.filter((e) => e.group === 'admin')
	];
}

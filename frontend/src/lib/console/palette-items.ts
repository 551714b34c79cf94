// The command palette's items in the team console, in the order the palette
// lists them: the open activation's sections, the company's sections, the
// modules, blocks (found only by search), companies and actions.
import type { Component } from 'svelte';
import type { PaletteItem } from '$lib/app/palette';
import type { SectionEntry } from '$lib/blocks/section-nav.svelte';
import { localized } from '$lib/texts';
import type { Dictionary } from '$lib/texts';
import type { Activation, Company, ModuleManifest } from './records';
import { displayName } from './overview';
import { moduleName } from './module-names';
import { settingsFor } from './activation-form';

export interface PaletteInput {
	companies: readonly Company[] | null;
	company: Company | null;
	activation: Activation | null;
	manifests: Record<string, ModuleManifest>;
	sections: readonly SectionEntry[];
	t: Dictionary;
	refreshKey: string;
	icons?: Partial<
		Record<'messages' | 'contacts' | 'branding' | 'notifications' | 'identity', Component>
	>;
	go: {
		tab: (value: string) => void;
		section: (section: string) => void;
		activation: (companyId: string, instance: string, block?: string) => void;
		company: (id: string | null) => void;
		refresh: () => void;
		writeAbout: () => void;
		viewAs: () => void;
		today: () => void;
		calendar: () => void;
		newCompany: () => void;
	};
}

const COMPANY_SECTIONS = ['messages', 'contacts', 'branding', 'notifications', 'identity'] as const;

export function consolePaletteItems(input: PaletteInput): PaletteItem[] {
	const { t, go, company, activation } = input;
	const items: PaletteItem[] = [];

	if (company && activation) {
		const group = displayName(activation);
		for (const s of input.sections)
			items.push({
				id: `tab:${s.value}`,
				group,
				label: s.label,
				icon: s.icon,
				run: () => go.tab(s.value)
			});
	}

	if (company) {
		const labels = {
			messages: t.messages.title,
			contacts: t.admin.contacts,
			branding: t.admin.branding,
			notifications: t.admin.notifications,
			identity: t.admin.identity
		};
		for (const s of COMPANY_SECTIONS)
			items.push({
				id: `section:${s}`,
				group: t.palette.inCompany(company.name),
				label: labels[s],
				icon: input.icons?.[s],
				run: () => go.section(s)
			});
	}

	const owners = company ? [company] : (input.companies ?? []);
	const live = owners.flatMap((c) =>
		c.modules.filter((a) => a.status !== 'disabled').map((a) => ({ c, a }))
	);
	for (const { c, a } of live)
		items.push({
			id: `module:${c.id}:${a.id}`,
			group: t.palette.modules,
			label: displayName(a),
			moduleMark: { module: a.module, icon: a.icon, iconUrl: a.iconUrl },
			...(company ? {} : { mark: { name: c.name, logo: c.logo, color: c.color } }),
			keywords: [moduleName(a.module), c.name],
			run: () => go.activation(c.id, a.id)
		});
	for (const { c, a } of live) {
		if (activation && a.id === activation.id) continue;
		const manifest = input.manifests[a.module];
		if (!manifest) continue;
		const settings = settingsFor(manifest, a);
		for (const block of manifest.blocks) {
			if (settings[block.key]?.enabled !== true) continue;
			items.push({
				id: `block:${c.id}:${a.id}:${block.key}`,
				group: t.palette.sections,
				label: `${displayName(a)} › ${localized(block.title)}`,
				keywords: [c.name],
				searchOnly: true,
				run: () => go.activation(c.id, a.id, block.key)
			});
		}
	}

	for (const c of input.companies ?? []) {
		if (company && c.id === company.id) continue;
		items.push({
			id: `company:${c.id}`,
			group: company ? t.palette.otherCompanies : t.palette.companies,
			label: c.name,
			mark: { name: c.name, logo: c.logo, color: c.color },
			run: () => go.company(c.id)
		});
	}

	const actions = t.palette.actions;
	items.push({
		id: 'action:refresh',
		group: actions,
		label: t.admin.refresh,
		hint: input.refreshKey,
		run: go.refresh
	});
	if (company && activation)
		items.push({
			id: 'action:write-about',
			group: actions,
			label: t.messages.writeAboutAdmin,
			hint: displayName(activation),
			run: go.writeAbout
		});
	if (company) {
		items.push(
			{
				id: 'action:messages',
				group: actions,
				label: t.palette.writeClient,
				hint: company.name,
				run: () => go.section('messages')
			},
			{
				id: 'action:contact',
				group: actions,
				label: t.palette.addContact,
				hint: company.name,
				run: () => go.section('contacts')
			},
			{
				id: 'action:view-as',
				group: actions,
				label: t.viewAs.open,
				hint: company.name,
				run: go.viewAs
			}
		);
	}
	items.push(
		{ id: 'action:today', group: actions, label: t.today.nav, run: go.today },
		{ id: 'action:calendar', group: actions, label: t.calendar.nav, run: go.calendar },
		{ id: 'action:all', group: actions, label: t.admin.allCompanies, run: () => go.company(null) },
		{ id: 'action:new', group: actions, label: t.admin.newCompany, run: go.newCompany }
	);
	return items;
}

// Rules of the customer shell that do not need the page: the acting company,
// the archive tags, the module list for requests.
import type { Company } from '$lib/account/account-service';
import type { ModuleEntry } from '$lib/account/catalogue';

const COMPANY_GID = 'gid://shopify/Company/';

/** The company record for a staff member's view as a client, from the staff's company list. */
export function actingCompany(list: readonly unknown[], as: string): Company | null {
	for (const raw of list) {
		if (!raw || typeof raw !== 'object') continue;
		const c = raw as Record<string, unknown>;
		if (String(c.id) !== as) continue;
		const name = typeof c.name === 'string' ? c.name : '';
		const logo = c.logo as { url?: unknown } | null | undefined;
		const colour = (v: unknown) => (typeof v === 'string' && v ? v : null);
		return {
			id: `${COMPANY_GID}${as}`,
			name,
			logo: logo && typeof logo.url === 'string' && logo.url ? { url: logo.url, alt: name } : null,
			color: colour(c.color),
			colorSecondary: colour(c.colorSecondary)
		};
	}
	return null;
}

/** The tags a file gets in the document archive: only when the company has the archive. */
export function archiveTags(
	modules: readonly Pick<ModuleEntry, 'id'>[],
	open: Pick<ModuleEntry, 'label'> | null,
	companyName: string
): string[] | null {
	if (!modules.some((m) => m.id === 'archivio')) return null;
	return [open?.label ?? '', companyName].filter((t) => t !== '');
}

/** The selected company: the remembered one when the account still has it, else the first. */
export function pickCompany(
	companies: readonly Company[],
	remembered: string | null
): Company | null {
	return companies.find((c) => c.id === remembered) ?? companies[0] ?? null;
}

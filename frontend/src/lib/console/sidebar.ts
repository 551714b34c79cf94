// What the console's sidebar lists for a selected company.
import { MODULE_IDS, type ModuleId } from '$lib/account/catalogue';
import type { Activation, Company } from './records';

export interface ModuleRow {
	module: ModuleId;
	activations: Activation[];
	/** Activations that are not off. */
	on: number;
}

/** The known modules in catalogue order, split into those with an activation that is not off and the rest. */
export function moduleGroups(company: Company): { active: ModuleRow[]; inactive: ModuleRow[] } {
	const active: ModuleRow[] = [];
	const inactive: ModuleRow[] = [];
	for (const module of MODULE_IDS) {
		const activations = company.modules.filter((a) => a.module === module);
		const on = activations.filter((a) => a.status !== 'disabled').length;
		(on > 0 ? active : inactive).push({ module, activations, on });
	}
	return { active, inactive };
}

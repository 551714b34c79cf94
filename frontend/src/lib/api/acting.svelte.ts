import type { Company } from '$lib/account/account-service';

/** Part of a platform global id after its last "/" ("gid://shopify/Company/42" -> "42"). */
export const numericId = (id: string): string => id.slice(id.lastIndexOf('/') + 1);

/** The client company a staff member views the customer app as. */
class ActingAs {
	company: Company | null = $state(null);

	headers(): Record<string, string> {
		return this.company ? { 'X-Quilo-As-Client': numericId(this.company.id) } : {};
	}
}

export const actingAs = new ActingAs();

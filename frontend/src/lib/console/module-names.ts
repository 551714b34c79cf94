// Catalogue names and descriptions of the modules in the current language.
import type { ModuleId } from '$lib/account/catalogue';
import { texts } from '$lib/texts';

export const moduleName = (id: ModuleId): string => texts.t.modules[id].name;
export const moduleDescription = (id: ModuleId): string => texts.t.modules[id].description;
